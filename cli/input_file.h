// An input named on the command line: a file, or `-` for standard input.
// Data that starts with the gzip magic bytes is decompressed as it is read
// (gzip_decoder.h), so `counts.tsv.gz` is read like `counts.tsv`, in
// constant memory, and a corrupt or cut-short one is an InputError naming
// the input.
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
    // ending in .gz holds no gzip data or when reading fails.
    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // The input as messages name it: the path, or "<stdin>".
    const std::string& name() const noexcept { return name_; }
    bool compressed() const noexcept { return decoder_ != nullptr; }
    // The size of a plain regular file, 0 when not known (a pipe, or
    // compressed data, whose decompressed size only reading tells).
    std::uint64_t plain_size() const noexcept { return plain_size_; }

    // Up to `size` bytes of the (decompressed) data; 0 at the end. Throws
    // InputError for a read error and for corrupt or truncated gzip data.
    std::size_t read(char* buffer, std::size_t size);

    // A LineSource over this input with the given line limit; the
    // InputFile must outlive it.
    LineSource lines(std::size_t max_line_bytes = default_max_line_bytes);

    // Everything, for inputs that are read whole.
    std::string read_all();

private:
    std::size_t read_raw(char* buffer, std::size_t size);
    // The first bytes (kept from the look for the magic), then the file.
    std::size_t read_plain(char* buffer, std::size_t size);

    std::string name_;
    std::FILE* file_ = nullptr;
    bool owns_file_ = false;
    std::uint64_t plain_size_ = 0;
    // The first bytes, read to look for the gzip magic, handed out first.
    unsigned char head_[2] = {0, 0};
    std::size_t head_size_ = 0, head_used_ = 0;
    std::unique_ptr<GzipDecoder> decoder_;
};

}  // namespace quorvane::cli

#endif
