// SPDX-License-Identifier: MIT
#include "textfile/plain_copy.hpp"

namespace textfile {

// Out of line, so that the usual whole line copies with few registers.
bool finish_line(TextReader& input, TextWriter& output, bool copied) {
    for (;;) {
        const int character = input.read();
        if (character == end_of_input) {
            return copied;
        }
        output.put(static_cast<unsigned char>(character));
        if (character == line_feed) {
            return true;
        }
        copied = true;
        if (copy_line_text(input, output) == Copied::line) {
            return true;
        }
    }
}

void skip_line(TextReader& input) {
    for (int character = input.read(); character != end_of_input && character != line_feed;
         character = input.read()) {
    }
}

}  // namespace textfile
