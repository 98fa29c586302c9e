#pragma once

#include "textfile/plain_text.hpp"
#include "textfile/text_reader.hpp"
#include "textfile/text_writer.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace textfile {

/// Does what `to.put_plain(from.take_plain(stops))` does, but moves the run
/// straight from the reader's buffer into the writer's, sixteen bytes at a
/// time, finding its end as it goes: most text a conversion writes is such a
/// run, and this way each byte is looked at once. The run may stop short,
/// where the writer's buffer is full; the next character is then plain, and
/// `read()` takes it like any other. Gives true when it copied anything.
inline bool copy_plain(TextReader& from, TextWriter& to, ByteRange stops) {
#if defined(__SSE2__)
    // On the console (no room on the inline paths) or with a full buffer,
    // put_plain's slow path does what the destination needs.
    const std::size_t room = to.fast_limit_ - std::min(to.used_, to.fast_limit_);
    if (room == 0) {
        const std::string_view run = from.take_plain(stops);
        to.put_plain(run);
        return !run.empty();
    }
    const std::size_t most = std::min(from.end_ - from.next_, room);
    const unsigned char* run = from.buffer_.data() + from.next_;
    unsigned char* destination = to.buffer_.data() + to.used_;
    std::size_t length = 0;
    // Every move takes sixteen bytes, so the last may read into the
    // reader's overhang and write into the writer's; neither is text.
    for (; length < most; length += 16) {
        std::memcpy(destination + length, run + length, 16);
        if (const unsigned mask = detail::stop_mask(run + length, stops); mask != 0) {
            length += static_cast<std::size_t>(__builtin_ctz(mask));
            break;
        }
    }
    length = std::min(length, most);
    from.next_ += length;
    to.used_ += length;
    return length != 0;
#else
    const std::string_view run = from.take_plain(stops);
    to.put_plain(run);
    return !run.empty();
#endif
}

}  // namespace textfile
