// Lines of a stream, read in large blocks: one at a time (headers, long
// tables, designs), or in blocks of whole lines of about a given size (the
// rows a batch worker takes at once). Memory is the block plus the longest
// line, and no line may be longer than a limit (64 MiB unless set), so a
// file without line ends cannot take all memory: the line that passes the
// limit is an InputError naming it. A first line with a '\r' inside it,
// not before the '\n' (text with classic Mac OS line ends is one line), is
// an InputError saying so.
#ifndef QUORVANE_CLI_LINE_SOURCE_H
#define QUORVANE_CLI_LINE_SOURCE_H

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::cli {

constexpr std::size_t default_max_line_bytes = std::size_t{64} << 20;

class LineSource {
public:
    // read(buffer, size) stores up to size bytes and returns how many; 0 at
    // the end of the input. It reports a failure by throwing.
    using ReadFunction = std::function<std::size_t(char*, std::size_t)>;

    explicit LineSource(ReadFunction read, std::size_t block_size = 1 << 18);

    // The name in messages and the longest line allowed, in bytes without
    // its '\n' (at least 1).
    void set_line_limit(std::string source, std::size_t max_line_bytes);

    // The next line without its '\n' (a '\r' before it stays; the readers
    // drop it). The view lasts until the next call. False at the end.
    bool next_line(std::string_view& line);
    // The same line again at the next call of next_line or peek_line.
    bool peek_line(std::string_view& line);

    // Whole lines, '\n' included, of at least target_bytes in all (less only
    // at the end of the input), copied into `text`. Lines are not counted:
    // the caller counts them in the block; so a line over the limit here is
    // an InputError whose line number counts from the block's first line (1).
    // False at the end.
    bool next_block(std::string& text, std::size_t target_bytes);

    // For an input whose damage can show as bad data before the damage
    // itself is found (a compressed stream not checked whole: corrupt
    // deflate data decompresses to wrong text until its checksum fails):
    // a reader that meets bad data calls check_rest(), which reads the
    // rest of the input so that the damage, the cause, is what is reported.
    void set_damage_may_show_as_data(bool may) noexcept { damage_may_show_as_data_ = may; }
    // Reads the rest of the input, if its damage may show as data, and so
    // throws the read function's error for a damaged one; else nothing.
    void check_rest();

    // Lines returned by next_line so far.
    std::uint64_t lines_read() const noexcept { return lines_; }
    std::uint64_t bytes_consumed() const noexcept { return consumed_; }

private:
    // Reads one more block after the unconsumed bytes (moved to the front
    // first); returns how far they moved. Sets eof_ at the end.
    std::size_t fill();
    // Makes the next line whole in the buffer; its end (the '\n', or end_
    // at the end of the input) in `at`. False at the end of the input.
    bool find_line(std::size_t& at);
    // Throws the InputError for lines that end in '\r' alone, if the
    // first line, buffer_[from, to), has such an end inside it.
    void check_line_ends(std::size_t from, std::size_t to) const;
    // Throws the InputError of a line longer than the limit.
    [[noreturn]] void line_too_long(std::uint64_t line_number) const;
    // Checks every line of buffer_[from, to) against the limit; the first
    // of them is line `first_line`.
    void check_lines(std::size_t from, std::size_t to, std::uint64_t first_line) const;

    ReadFunction read_;
    std::size_t block_size_;
    std::string source_ = "input";
    std::size_t max_line_ = default_max_line_bytes;
    std::vector<char> buffer_;
    std::size_t begin_ = 0, end_ = 0;
    bool eof_ = false;
    bool started_ = false;
    bool damage_may_show_as_data_ = false;
    std::uint64_t lines_ = 0;
    std::uint64_t consumed_ = 0;
};

// Lines of text in memory (which must outlive the source), named `source`
// in messages, handed to the source `block_size` bytes at a time (small
// blocks put block boundaries everywhere, as tests want).
LineSource lines_of_text(std::string_view text, std::string source,
                         std::size_t max_line_bytes = default_max_line_bytes,
                         std::size_t block_size = std::size_t{1} << 18);

}  // namespace quorvane::cli

#endif
