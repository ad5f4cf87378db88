#include "line_source.h"

#include <algorithm>
#include <cstring>

#include "input_error.h"

namespace quorvane::cli {

LineSource::LineSource(ReadFunction read, std::size_t block_size)
    : read_(std::move(read)), block_size_(block_size ? block_size : 1) {}

void LineSource::set_line_limit(std::string source, std::size_t max_line_bytes) {
    source_ = std::move(source);
    max_line_ = max_line_bytes ? max_line_bytes : 1;
}

void LineSource::check_line_ends(std::size_t from, std::size_t to) const {
    // A '\r' followed by anything but another '\r' (of "\r\r\n" only the
    // last belongs to the line end; the readers reject the other) ends
    // lines of classic Mac OS text, which hold no '\n' at all.
    for (const char* p = buffer_.data() + from, *end = buffer_.data() + to;
         (p = static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(end - p)))) != nullptr &&
         p + 1 < end;
         ++p)
        if (p[1] != '\r')
            throw InputError(source_, 1, 0, "lines that end in LF or CRLF",
                             "lines that end in CR alone (classic Mac OS text; convert it, e.g. "
                             "tr '\\r' '\\n')");
}

void LineSource::line_too_long(std::uint64_t line_number) const {
    if (line_number == 1) check_line_ends(begin_, end_);
    throw InputError(source_, line_number, 0,
                     "a line of at most " + std::to_string(max_line_) +
                         " bytes (--max-line-bytes)",
                     "a longer one");
}

std::size_t LineSource::fill() {
    const std::size_t shift = begin_;
    if (begin_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    const std::size_t need = end_ + block_size_;
    if (buffer_.capacity() < need) {
        // Grow geometrically (a long line costs amortised linear time), but
        // never past what the longest allowed line and a block can need:
        // the unconsumed bytes are at most one line (of at most max_line_
        // bytes, or the caller throws) and a block target.
        // Past half of that it goes there at once, so that the old and the
        // new buffer together stay within 1.5 times the limit.
        const std::size_t cap = max_line_ + 2 * block_size_ + (1 << 16);
        std::size_t grown = 2 * buffer_.capacity();
        if (grown > cap / 2) grown = cap;
        buffer_.reserve(std::max(need, grown));
    }
    if (buffer_.size() < need) buffer_.resize(need);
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

bool LineSource::find_line(std::size_t& at) {
    std::size_t scan = begin_;
    for (;;) {
        const void* nl = scan < end_ ? std::memchr(buffer_.data() + scan, '\n', end_ - scan) : nullptr;
        if (nl) {
            at = static_cast<std::size_t>(static_cast<const char*>(nl) - buffer_.data());
            if (at - begin_ > max_line_) line_too_long(lines_ + 1);
            if (lines_ == 0) check_line_ends(begin_, at);
            return true;
        }
        if (end_ - begin_ > max_line_) line_too_long(lines_ + 1);
        if (eof_) {
            at = end_;
            if (lines_ == 0) check_line_ends(begin_, at);
            return begin_ != end_;
        }
        const std::size_t scanned = end_;
        const std::size_t shift = fill();
        scan = scanned - shift;
        if (scan < begin_) scan = begin_;  // a byte order mark was dropped
    }
}

bool LineSource::peek_line(std::string_view& line) {
    std::size_t at = 0;
    if (!find_line(at)) return false;
    line = std::string_view(buffer_.data() + begin_, at - begin_);
    return true;
}

bool LineSource::next_line(std::string_view& line) {
    std::size_t at = 0;
    if (!find_line(at)) return false;
    line = std::string_view(buffer_.data() + begin_, at - begin_);
    const std::size_t next = at < end_ ? at + 1 : at;
    consumed_ += next - begin_;
    begin_ = next;
    ++lines_;
    return true;
}

void LineSource::check_lines(std::size_t from, std::size_t to, std::uint64_t first_line) const {
    std::uint64_t number = first_line;
    while (from < to) {
        const void* nl = std::memchr(buffer_.data() + from, '\n', to - from);
        const std::size_t at =
            nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - buffer_.data()) : to;
        if (at - from > max_line_) line_too_long(number);
        from = at + 1;
        ++number;
    }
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
            if (have > max_line_ + target_bytes) break;  // a line past the limit: found below
        }
        if (eof_) {
            if (have == 0) return false;
            cut = end_;
            break;
        }
        fill();
    }
    // Lines are checked only when the block could hold one over the limit,
    // which at the default limit is never in a table of counts.
    if (cut == 0 || cut - begin_ > max_line_) {
        check_lines(begin_, cut == 0 ? end_ : cut, 1);
        if (cut == 0) line_too_long(1);  // not reached: the last line is too long
    }
    text.assign(buffer_.data() + begin_, cut - begin_);
    consumed_ += cut - begin_;
    begin_ = cut;
    return true;
}

void LineSource::check_rest() {
    if (!damage_may_show_as_data_ || eof_) return;
    damage_may_show_as_data_ = false;
    std::vector<char> scratch(1 << 16);
    while (read_(scratch.data(), scratch.size()) != 0) {
    }
    eof_ = true;
}

LineSource lines_of_text(std::string_view text, std::string source, std::size_t max_line_bytes,
                         std::size_t block_size) {
    LineSource lines(
        [text, at = std::size_t{0}, block_size](char* buffer, std::size_t size) mutable {
            const std::size_t n = std::min({size, block_size, text.size() - at});
            std::memcpy(buffer, text.data() + at, n);
            at += n;
            return n;
        },
        block_size);
    lines.set_line_limit(std::move(source), max_line_bytes);
    return lines;
}

}  // namespace quorvane::cli
