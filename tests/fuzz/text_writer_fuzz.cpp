// SPDX-License-Identifier: MIT
// The text writer on any sequence of calls, at a buffer size chosen by the
// first byte, against the oracle's file bytes for the same text.

#include "../oracle.hpp"
#include "../test_support.hpp"
#include "fuzz_support.hpp"
#include "textfile/text_writer.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::size_t capacity = 1 + data[0] % textfile::buffer_size;
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string_view text = rest;
    testing_support::MemoryFile file;
    textfile::TextWriter writer(file.fd(), textfile::Destination::file, textfile::system_io(), capacity);
    // Each call writes a string whose length is taken from the text itself,
    // or a single character, so the calls cut the text anywhere.
    while (!rest.empty()) {
        const std::size_t length = std::min<std::size_t>(rest.size(), static_cast<unsigned char>(rest[0]) % 23);
        if (length == 0) {
            writer.put(static_cast<unsigned char>(rest[0]));
            rest.remove_prefix(1);
        } else {
            writer.put(rest.substr(0, length));
            rest.remove_prefix(length);
        }
    }
    writer.flush();
    if (writer.failed()) {
        std::abort();
    }
    fuzz_support::require_equal(file.contents(), oracle::as_file_bytes(text), "written bytes");
    return 0;
}
