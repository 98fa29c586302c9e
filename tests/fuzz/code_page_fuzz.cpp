// SPDX-License-Identifier: MIT
// The code page chooser on any bytes: the text given in pieces of a size
// chosen by the first byte scores exactly as the text given whole. Pieces
// shorter than eight bytes take no skip over ASCII, so this holds the skip
// to the byte-at-a-time path.

#include "drinks/code_pages.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

drinks::CodePageScores scored(const std::uint8_t* text, std::size_t size, std::size_t piece) {
    drinks::CodePageScores scores;
    for (std::size_t at = 0; at < size; at += piece) {
        drinks::score_text(scores, text + at, std::min(piece, size - at));
    }
    return scores;
}

bool same(const drinks::CodePageScores& a, const drinks::CodePageScores& b) {
    const drinks::Utf8Reading& x = a.utf8;
    const drinks::Utf8Reading& y = b.utf8;
    return a.scores == b.scores && a.before_last == b.before_last && a.last == b.last && a.accented == b.accented &&
           x.length == y.length && std::equal(x.sequence, x.sequence + x.length, y.sequence) &&
           x.pending == y.pending && (!x.pending || (x.pending_character == y.pending_character &&
                                                      x.before_pending == y.before_pending)) &&
           x.last == y.last && x.malformed == y.malformed && x.multibyte == y.multibyte;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::size_t piece = 1 + data[0] % 64;
    const drinks::CodePageScores whole = scored(data + 1, size - 1, size);
    const drinks::CodePageScores pieces = scored(data + 1, size - 1, piece);
    if (!same(whole, pieces) || drinks::best_code_page(whole) != drinks::best_code_page(pieces)) {
        std::abort();
    }
    return 0;
}
