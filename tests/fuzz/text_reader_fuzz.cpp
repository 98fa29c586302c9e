// SPDX-License-Identifier: MIT
// The text reader on any bytes, at a buffer size chosen by the first byte,
// against the oracle's delivered characters.

#include "../oracle.hpp"
#include "../test_support.hpp"
#include "fuzz_support.hpp"
#include "textfile/text_reader.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::size_t capacity = 1 + data[0] % textfile::buffer_size;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    testing_support::MemoryFile file(bytes);
    textfile::TextReader reader(file.fd(), textfile::system_io(), capacity);
    std::string text;
    for (int character = reader.read(); character != textfile::end_of_input; character = reader.read()) {
        text.push_back(static_cast<char>(character));
    }
    fuzz_support::require_equal(text, oracle::delivered(bytes), "delivered text");
    if (!reader.has_ended() || reader.read() != textfile::end_of_input || reader.error() != 0) {
        std::abort();
    }
    return 0;
}
