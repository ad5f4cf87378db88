// Lines of a stream, read in large blocks: one at a time (the header), in
// chunks of a number of whole lines, or in blocks of whole lines of about a
// given size (the rows a batch worker takes at once). Memory is
// the block plus the longest line, whatever the length of the input.
#ifndef QUORVANE_CLI_LINE_SOURCE_H
#define QUORVANE_CLI_LINE_SOURCE_H

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::host {

class LineSource {
public:
    // read(buffer, size) stores up to size bytes and returns how many; 0 at
    // the end of the input. It reports a failure by throwing.
    using ReadFunction = std::function<std::size_t(char*, std::size_t)>;

    explicit LineSource(ReadFunction read, std::size_t block_size = 1 << 18);

    // The next line without its '\n' (a '\r' before it stays; the readers
    // drop it). The view lasts until the next call. False at the end.
    bool next_line(std::string_view& line);

    // Up to max_lines whole lines, '\n' included, copied into `text` (its
    // storage reused); first_line receives the number of the first. False
    // at the end.
    bool next_chunk(std::string& text, std::size_t max_lines, std::uint64_t& first_line);

    // Whole lines, '\n' included, of at least target_bytes in all (less only
    // at the end of the input), copied into `text`. Lines are not counted:
    // the caller counts them in the block. False at the end.
    bool next_block(std::string& text, std::size_t target_bytes);

    // Lines returned by next_line and next_chunk so far.
    std::uint64_t lines_read() const noexcept { return lines_; }
    std::uint64_t bytes_consumed() const noexcept { return consumed_; }

private:
    // Reads one more block after the unconsumed bytes (moved to the front
    // first); returns how far they moved. Sets eof_ at the end.
    std::size_t fill();

    ReadFunction read_;
    std::size_t block_size_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0, end_ = 0;
    bool eof_ = false;
    bool started_ = false;
    std::uint64_t lines_ = 0;
    std::uint64_t consumed_ = 0;
};

}  // namespace quorvane::host

#endif
