// SPDX-License-Identifier: MIT
// drinks.html around its records: the view's page, style and script, built
// into the program when it is compiled (drinks/embed_view_page.cmake).
#pragma once

#include <cstddef>
#include <string_view>

namespace drinks {

/// A text of the page in parts, each short enough for any compiler to take
/// as one literal; its line ends are CR LF already, as the file has them.
struct PageText {
    const std::string_view* parts;
    std::size_t count;
};

/// drinks.html up to its title; then from the title to the heading, which
/// is the title again; then up to the records, which follow as drinks.json
/// has them (their text escaped for a page); then its end.
extern const PageText view_page_head;
extern const PageText view_page_heading;
extern const PageText view_page_start;
extern const PageText view_page_end;

}  // namespace drinks
