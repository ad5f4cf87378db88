// gzip-compressed data decompressed as it is read, through zlib: one member
// after another (concatenated files, as gzip -d reads them, and bgzip's
// blocks), in constant memory. The data must end exactly where a member
// ends: a cut-short stream, a corrupt one (its checksum or length wrong
// included) and bytes after the last member that start no new one are each
// an InputError naming the input, so that nothing read from it passes for
// the whole of it.
#ifndef QUORVANE_CLI_GZIP_DECODER_H
#define QUORVANE_CLI_GZIP_DECODER_H

#include <cstddef>
#include <memory>
#include <string>

#include "line_source.h"

namespace quorvane::cli {

class GzipDecoder {
public:
    // `compressed` reads the compressed bytes (0 at their end); `name`
    // names the input in messages.
    GzipDecoder(LineSource::ReadFunction compressed, std::string name);
    ~GzipDecoder();
    GzipDecoder(const GzipDecoder&) = delete;
    GzipDecoder& operator=(const GzipDecoder&) = delete;

    // Up to `size` bytes of decompressed data; 0 at the end. Throws
    // InputError.
    std::size_t read(char* buffer, std::size_t size);

private:
    struct Stream;
    std::unique_ptr<Stream> stream_;
    LineSource::ReadFunction compressed_;
    std::string name_;
};

}  // namespace quorvane::cli

#endif
