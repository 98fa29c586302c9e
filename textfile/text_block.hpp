// SPDX-License-Identifier: MIT
// Short padded texts, and blocks of them built in a writer's buffer.
#pragma once

#include "textfile/dos_text.hpp"

#include <cassert>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace textfile {

/// Plain text of at most fifteen bytes (a label, a header), padded so that
/// one sixteen-byte move copies it, whatever its length.
struct ShortText {
    char text[15] = {};
    unsigned char length = 0;
};

constexpr ShortText short_text(std::string_view text) {
    assert(text.size() < sizeof(ShortText));
    ShortText result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        result.text[i] = text[i];
    }
    result.length = static_cast<unsigned char>(text.size());
    return result;
}

/// Puts a few lines together in memory, for a writer to take in one piece
/// (TextWriter::start_block and end_block) instead of one call per piece:
/// short plain pieces and line ends, the line ends already as the writer
/// writes them, CR LF.
/// The builder keeps its own position, apart from the writer's count, so
/// that the compiler can hold it in a register rather than in memory that
/// each move might overwrite.
class BlockBuilder {
public:
    /// Builds at `begin`, which has room for `capacity` bytes and the moves
    /// of a ShortText past them.
    BlockBuilder(unsigned char* begin, std::size_t capacity)
        : begin_(begin), end_(begin), limit_(begin + capacity) {}

    void add(const ShortText& piece) {
        std::memcpy(end_, piece.text, sizeof piece);
        end_ += piece.length;
        assert(end_ <= limit_);
    }

    void add_line_end() {
        end_ = put_line_end(end_);
        assert(end_ <= limit_);
    }

    std::size_t size() const { return static_cast<std::size_t>(end_ - begin_); }

private:
    unsigned char* begin_;
    unsigned char* end_;
    [[maybe_unused]] unsigned char* limit_;
};

}  // namespace textfile
