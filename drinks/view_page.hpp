// SPDX-License-Identifier: MIT
// drinks.html around its records: the view's page, style and script, built
// into the program when it is compiled (drinks/embed_view_page.cmake).
#pragma once

#include <string_view>

namespace drinks {

/// drinks.html up to the records, which follow as drinks.json has them
/// (their text escaped for a page), and the rest of the page after them.
extern const std::string_view view_page_start;
extern const std::string_view view_page_end;

}  // namespace drinks
