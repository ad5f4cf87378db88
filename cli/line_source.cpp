#include "line_source.h"

#include <algorithm>
#include <cstring>

namespace quorvane::host {

LineSource::LineSource(ReadFunction read, std::size_t block_size)
    : read_(std::move(read)), block_size_(block_size) {}

std::size_t LineSource::fill() {
    const std::size_t shift = begin_;
    if (begin_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    if (buffer_.size() < end_ + block_size_) buffer_.resize(end_ + block_size_);
    const std::size_t got = read_(buffer_.data() + end_, buffer_.size() - end_);
    if (got == 0) eof_ = true;
    end_ += got;
    if (!started_ && (end_ >= 3 || eof_)) {
        started_ = true;
        // A UTF-8 byte order mark (spreadsheet exports) is not data.
        if (consumed_ == 0 && end_ >= 3 && std::memcmp(buffer_.data(), "\xEF\xBB\xBF", 3) == 0) {
            begin_ = 3;
            consumed_ = 3;
        }
    }
    return shift;
}

bool LineSource::next_line(std::string_view& line) {
    std::size_t scan = begin_;
    for (;;) {
        const void* nl = scan < end_ ? std::memchr(buffer_.data() + scan, '\n', end_ - scan) : nullptr;
        if (nl) {
            const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(nl) - buffer_.data());
            line = std::string_view(buffer_.data() + begin_, at - begin_);
            consumed_ += at + 1 - begin_;
            begin_ = at + 1;
            ++lines_;
            return true;
        }
        if (eof_) {
            if (begin_ == end_) return false;
            line = std::string_view(buffer_.data() + begin_, end_ - begin_);
            consumed_ += end_ - begin_;
            begin_ = end_;
            ++lines_;
            return true;
        }
        const std::size_t scanned = end_;
        const std::size_t shift = fill();
        scan = scanned - shift;
        if (scan < begin_) scan = begin_;  // a byte order mark was dropped
    }
}

bool LineSource::next_chunk(std::string& text, std::size_t max_lines, std::uint64_t& first_line) {
    std::size_t lines = 0;
    std::size_t pos = begin_;  // end of the whole lines taken so far
    for (;;) {
        while (lines < max_lines) {
            const void* nl = pos < end_ ? std::memchr(buffer_.data() + pos, '\n', end_ - pos) : nullptr;
            if (!nl) break;
            pos = static_cast<std::size_t>(static_cast<const char*>(nl) - buffer_.data()) + 1;
            ++lines;
        }
        if (lines == max_lines) break;
        if (eof_) {
            if (pos < end_) {  // a last line without '\n'
                pos = end_;
                ++lines;
            }
            break;
        }
        // pos is where an incomplete line starts: read on and scan it again.
        const std::size_t shift = fill();
        pos -= shift;
        if (pos < begin_) pos = begin_;
    }
    if (lines == 0) return false;
    text.assign(buffer_.data() + begin_, pos - begin_);
    first_line = lines_ + 1;
    lines_ += lines;
    consumed_ += pos - begin_;
    begin_ = pos;
    return true;
}

bool LineSource::next_block(std::string& text, std::size_t target_bytes) {
    if (target_bytes == 0) target_bytes = 1;
    // One memchr from the target size on finds the cut; the bytes before it
    // are not looked at here (the worker that parses them counts the lines).
    std::size_t searched = 0;  // bytes after begin_ known to hold no '\n' at or past the target
    std::size_t cut = 0;
    for (;;) {
        const std::size_t have = end_ - begin_;
        if (have >= target_bytes) {
            const std::size_t from = begin_ + std::max(target_bytes - 1, searched);
            const void* nl = from < end_ ? std::memchr(buffer_.data() + from, '\n', end_ - from) : nullptr;
            if (nl) {
                cut = static_cast<std::size_t>(static_cast<const char*>(nl) - buffer_.data()) + 1;
                break;
            }
            searched = have;
        }
        if (eof_) {
            if (have == 0) return false;
            cut = end_;
            break;
        }
        fill();
    }
    text.assign(buffer_.data() + begin_, cut - begin_);
    consumed_ += cut - begin_;
    begin_ = cut;
    return true;
}

}  // namespace quorvane::host
