// The gzip decoder of the command line's inputs, on arbitrary bytes and on
// streams it must read back exactly.
//
// Input: one byte of options, then the payload.
//   bits 0-2  the size of the pieces the compressed bytes arrive in (1 to
//             4096), and bits 3-5 the size of the reads of decompressed data
//   bit 6     0: the payload is the compressed data. It must decode or throw
//             an InputError that names the input and what was expected,
//             and never crash or hang.
//             1: the payload is text, compressed here into two gzip members
//             split at a byte the payload's first byte chooses; the decoder
//             must give back the text exactly. Cut anywhere but at the end
//             of a member, the stream must be an error, never a shorter
//             text read as whole.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <zlib.h>

#include "gzip_decoder.h"
#include "input_error.h"

namespace {

constexpr std::size_t kPieces[8] = {1, 2, 3, 7, 64, 500, 4096, 1 << 18};

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

std::string gzip(std::string_view data) {
    z_stream s{};
    if (deflateInit2(&s, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) fail("deflateInit2");
    std::string out(deflateBound(&s, static_cast<uLong>(data.size())) + 32, '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    s.avail_in = static_cast<uInt>(data.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    if (deflate(&s, Z_FINISH) != Z_STREAM_END) fail("deflate");
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

// Everything the decoder gives for `compressed`, or throws its InputError.
std::string decode(std::string_view compressed, std::size_t piece, std::size_t read_size) {
    std::size_t at = 0;
    quorvane::cli::GzipDecoder decoder(
        [&](char* buffer, std::size_t size) {
            const std::size_t n = std::min({size, piece, compressed.size() - at});
            std::copy(compressed.data() + at, compressed.data() + at + n, buffer);
            at += n;
            return n;
        },
        "fuzz.gz");
    std::string out;
    std::string buffer(read_size, '\0');
    for (;;) {
        const std::size_t n = decoder.read(buffer.data(), buffer.size());
        if (n == 0) return out;
        if (n > buffer.size()) fail("the decoder reported more bytes than it was given room for");
        out.append(buffer, 0, n);
        if (out.size() > (std::size_t{64} << 20)) return out;  // enough: deflate's ratio is bounded
    }
}

void check_rejection(const quorvane::cli::InputError& e) {
    const std::string message = e.what();
    if (message.rfind("fuzz.gz: expected ", 0) != 0 || e.expected().empty())
        fail(("the message does not name the input and what was expected: " + message).c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t flags = data[0];
    const std::size_t piece = kPieces[flags & 7];
    const std::size_t read_size = kPieces[(flags >> 3) & 7];
    const std::string_view payload(reinterpret_cast<const char*>(data) + 1, size - 1);

    if ((flags & 0x40) == 0) {
        try {
            decode(payload, piece, read_size);
        } catch (const quorvane::cli::InputError& e) {
            check_rejection(e);
        }
        return 0;
    }

    const std::size_t split = payload.empty() ? 0 : static_cast<std::uint8_t>(payload[0]) % (payload.size() + 1);
    const std::string first = gzip(payload.substr(0, split));
    const std::string stream = first + gzip(payload.substr(split));
    try {
        if (decode(stream, piece, read_size) != payload) fail("the decoder did not give back the text");
    } catch (const quorvane::cli::InputError& e) {
        fail(("the decoder rejected a valid stream: " + std::string(e.what())).c_str());
    }
    // Cut at a byte the payload's last byte chooses.
    const std::size_t cut = payload.empty() ? 0 : static_cast<std::uint8_t>(payload.back()) * stream.size() / 256;
    if (cut == first.size()) return 0;  // a whole first member is a whole file
    try {
        decode(std::string_view(stream).substr(0, cut), piece, read_size);
        if (cut != 0) fail("a stream cut short was read as whole");
    } catch (const quorvane::cli::InputError& e) {
        check_rejection(e);
    }
    return 0;
}
