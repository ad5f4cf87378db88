// gzip-compressed data decompressed as it is read, through zlib: one member
// after another (concatenated files, as gzip -d reads them, and bgzip's
// blocks), in constant memory. The data must end where a member ends: a
// cut-short stream and a corrupt one (its checksum or length wrong
// included) are each an InputError naming the input as a damaged gzip
// stream, so that nothing read from it passes for the whole of it; bytes
// after the last member that start no new one are an error too, except
// zero bytes to the end (padding that tape blocks and some archivers add),
// which gzip -d ignores with a warning, and so does this decoder.
#ifndef QUORVANE_CLI_GZIP_DECODER_H
#define QUORVANE_CLI_GZIP_DECODER_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "line_source.h"

namespace quorvane::cli {

class GzipDecoder {
public:
    // Receives the warning for zero padding after the last member, once.
    using Warning = std::function<void(const std::string& message)>;

    // `compressed` reads the compressed bytes (0 at their end); `name`
    // names the input in messages; `warn` may be empty (no warning).
    GzipDecoder(LineSource::ReadFunction compressed, std::string name, Warning warn = {});
    ~GzipDecoder();
    GzipDecoder(const GzipDecoder&) = delete;
    GzipDecoder& operator=(const GzipDecoder&) = delete;

    // Text added to the message of a damaged stream, after what the damage
    // is: for an input that could not be checked before it was used (a
    // pipe), that what was made of it so far is incomplete.
    void set_damage_note(std::string note) { damage_note_ = std::move(note); }

    // Up to `size` bytes of decompressed data; 0 at the end. Throws
    // InputError.
    std::size_t read(char* buffer, std::size_t size);

private:
    struct Stream;
    [[noreturn]] void damaged(const std::string& what) const;
    // After a member: true if the rest of the input is zero bytes (warned
    // of), false if a further member starts; throws for other bytes.
    bool only_zeros_follow();

    std::unique_ptr<Stream> stream_;
    LineSource::ReadFunction compressed_;
    std::string name_;
    Warning warn_;
    std::string damage_note_;
};

}  // namespace quorvane::cli

#endif
