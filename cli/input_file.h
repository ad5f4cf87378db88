// An input named on the command line: a file, or `-` for standard input.
//
// Data that starts with the gzip magic bytes is decompressed as it is read
// (gzip_decoder.h), so `counts.tsv.gz` is read like `counts.tsv`, in
// constant memory. A named regular file that is compressed is first read
// through once to check that its stream is whole (its checksums and
// length), so that a damaged file is an error before anything is made of
// it: a command never prints rows computed from damaged data. (That costs a
// second decompression, a fraction of the time the rows take.) Standard
// input and pipes cannot be read twice: there a damaged stream is found
// where it is read, and its message says that any output before it is
// incomplete.
//
// Data that is no text the readers can use is named by what it is, from
// its first bytes, rather than read as lines: bzip2, xz, zstd and zip data,
// gzip data compressed twice, and UTF-16 text (with or without a byte
// order mark). Lines that end in CR alone are found by LineSource.
#ifndef QUORVANE_CLI_INPUT_FILE_H
#define QUORVANE_CLI_INPUT_FILE_H

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "gzip_decoder.h"
#include "line_source.h"

namespace quorvane::cli {

class InputFile {
public:
    // Throws std::runtime_error ("cannot open 'x.csv': No such file or
    // directory") when the file cannot be opened, InputError when a name
    // ending in .gz holds no gzip data, when the data is no usable text (as
    // above), when a compressed regular file is damaged, or when reading
    // fails. Warnings (zero padding after gzip data, as gzip -d gives it)
    // go to standard error.
    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // The input as messages name it: the path, or "<stdin>".
    const std::string& name() const noexcept { return name_; }
    bool compressed() const noexcept { return decoder_ != nullptr; }
    // A compressed input whose whole stream was checked before reading.
    bool checked_whole() const noexcept { return checked_whole_; }
    // The size of a plain regular file, 0 when not known (a pipe, or
    // compressed data, whose decompressed size only reading tells).
    std::uint64_t plain_size() const noexcept { return plain_size_; }

    // Up to `size` bytes of the (decompressed) data; 0 at the end. Throws
    // InputError for a read error and for a damaged gzip stream.
    std::size_t read(char* buffer, std::size_t size);

    // A LineSource over this input with the given line limit; the
    // InputFile must outlive it. For a compressed input not checked whole,
    // the source is told that damage may show as data
    // (LineSource::check_rest).
    LineSource lines(std::size_t max_line_bytes = default_max_line_bytes);

    // Everything, for inputs that are read whole.
    std::string read_all();

private:
    std::size_t read_raw(char* buffer, std::size_t size);
    // The first bytes (kept from the look at them), then the file.
    std::size_t read_plain(char* buffer, std::size_t size);
    void start_decoder();
    // Decompresses the whole file once, then starts again from its first
    // byte.
    void check_whole_stream();

    std::string name_;
    std::FILE* file_ = nullptr;
    bool owns_file_ = false;
    bool regular_file_ = false;
    bool checked_whole_ = false;
    std::uint64_t plain_size_ = 0;
    // The first bytes of the file, read to see what it holds, handed out
    // first; and the first decompressed bytes likewise.
    static constexpr std::size_t kHead = 8;
    unsigned char head_[kHead] = {};
    std::size_t head_size_ = 0, head_used_ = 0;
    unsigned char text_head_[kHead] = {};
    std::size_t text_head_size_ = 0, text_head_used_ = 0;
    std::unique_ptr<GzipDecoder> decoder_;
};

}  // namespace quorvane::cli

#endif
