#include "gzip_decoder.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <vector>

#include <zlib.h>

#include "input_error.h"

namespace quorvane::cli {

struct GzipDecoder::Stream {
    z_stream z{};
    std::vector<unsigned char> in = std::vector<unsigned char>(1 << 18);
    bool input_ended = false;   // the compressed bytes are read to their end
    bool member_ended = false;  // the last inflate() finished a gzip member
    Stream() {
        // 16 + 15: a gzip wrapper (header, CRC-32 and length checked), the
        // largest window.
        const int rc = inflateInit2(&z, 16 + MAX_WBITS);
        if (rc == Z_MEM_ERROR) throw std::bad_alloc();
        if (rc != Z_OK) throw std::runtime_error("zlib cannot be initialised");
    }
    ~Stream() { inflateEnd(&z); }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
};

GzipDecoder::GzipDecoder(LineSource::ReadFunction compressed, std::string name, Warning warn)
    : stream_(std::make_unique<Stream>()), compressed_(std::move(compressed)), name_(std::move(name)),
      warn_(std::move(warn)) {}

GzipDecoder::~GzipDecoder() = default;

void GzipDecoder::damaged(const std::string& what) const {
    throw InputError(name_, 0, 0, "an undamaged gzip stream", "a damaged one: " + what + damage_note_);
}

bool GzipDecoder::only_zeros_follow() {
    Stream& st = *stream_;
    z_stream& s = st.z;
    if (s.next_in[0] != 0) {
        // Another member must start with the magic bytes; anything else
        // after a complete stream is not gzip data.
        if (s.next_in[0] != 0x1F)
            throw InputError(name_, 0, 0, "gzip data after the end of a compressed stream",
                             "other bytes");
        return false;
    }
    std::uint64_t zeros = 0;
    for (;;) {
        for (uInt i = 0; i < s.avail_in; ++i)
            if (s.next_in[i] != 0)
                throw InputError(name_, 0, 0, "gzip data after the end of a compressed stream",
                                 "other bytes after " + std::to_string(zeros + i) + " zero bytes");
        zeros += s.avail_in;
        s.avail_in = 0;
        const std::size_t n = compressed_(reinterpret_cast<char*>(st.in.data()), st.in.size());
        if (n == 0) break;
        s.next_in = st.in.data();
        s.avail_in = static_cast<uInt>(n);
    }
    st.input_ended = true;
    if (warn_)
        warn_(host::escape_name(name_) + ": decompression OK, " + std::to_string(zeros) +
              " trailing zero bytes ignored");
    return true;
}

// Inflates into `buffer` until it holds something or the data ends. At the
// end of a member, more input is a further member (or zero padding to the
// end); the input ending anywhere else is a truncated file.
std::size_t GzipDecoder::read(char* buffer, std::size_t size) {
    if (size == 0) return 0;
    Stream& st = *stream_;
    z_stream& s = st.z;
    const auto room = static_cast<uInt>(std::min<std::size_t>(size, 1u << 30));
    s.next_out = reinterpret_cast<Bytef*>(buffer);
    s.avail_out = room;
    while (s.avail_out == room) {
        if (s.avail_in == 0 && !st.input_ended) {
            const std::size_t n = compressed_(reinterpret_cast<char*>(st.in.data()), st.in.size());
            if (n == 0) st.input_ended = true;
            s.next_in = st.in.data();
            s.avail_in = static_cast<uInt>(n);
        }
        if (s.avail_in == 0 && st.input_ended) {
            if (st.member_ended) return 0;
            damaged("cut short (truncated)");
        }
        if (st.member_ended) {
            if (only_zeros_follow()) return 0;
            inflateReset(&s);
            st.member_ended = false;
        }
        const int rc = inflate(&s, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) {
            st.member_ended = true;
        } else if (rc == Z_MEM_ERROR) {
            throw std::bad_alloc();
        } else if (rc != Z_OK && !(rc == Z_BUF_ERROR && s.avail_in == 0)) {
            // (Z_BUF_ERROR only asks for more input; with input left it
            // would be no progress at all.)
            damaged(s.msg ? s.msg : "zlib error");
        }
    }
    return static_cast<std::size_t>(s.next_out - reinterpret_cast<Bytef*>(buffer));
}

}  // namespace quorvane::cli
