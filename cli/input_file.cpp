#include "input_file.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "input_error.h"

#ifdef _WIN32
#  include <fcntl.h>
#  include <io.h>
#endif
#include <sys/stat.h>

namespace quorvane::cli {

namespace {

bool ends_with(const std::string& s, const char* suffix) {
    const std::size_t n = std::strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

bool starts_with(const unsigned char* head, std::size_t size, const char* magic, std::size_t n) {
    return size >= n && std::memcmp(head, magic, n) == 0;
}

// What the first bytes of some data say it is when it is no text the
// readers can use, with how to make it text; "" for anything else (text,
// or bytes the readers will reject with their own messages). `decompressed`
// says the bytes came out of gzip.
std::string unusable_data(const unsigned char* h, std::size_t n, bool decompressed) {
    const char* const then = " (decompress it first, then give the text or its gzip file)";
    if (starts_with(h, n, "\x1F\x8B", 2) && decompressed)
        return "gzip data inside gzip data (compressed twice: gunzip it once first)";
    if (starts_with(h, n, "BZh", 3) && n >= 4 && h[3] >= '1' && h[3] <= '9')
        return std::string("bzip2-compressed data") + then;
    if (starts_with(h, n, "\xFD" "7zXZ\x00", 6)) return std::string("xz-compressed data") + then;
    if (starts_with(h, n, "\x28\xB5\x2F\xFD", 4)) return std::string("zstd-compressed data") + then;
    if (starts_with(h, n, "PK\x03\x04", 4)) return "a zip archive (extract the file first)";
    const char* const convert = ", not UTF-8 (convert it, e.g. iconv -f UTF-16 -t UTF-8)";
    if (starts_with(h, n, "\xFF\xFE", 2)) return std::string("UTF-16 text (little-endian)") + convert;
    if (starts_with(h, n, "\xFE\xFF", 2)) return std::string("UTF-16 text (big-endian)") + convert;
    // Without a byte order mark: ASCII characters as UTF-16 have a zero
    // byte after (little-endian) or before (big-endian) each; text never
    // holds zero bytes.
    if (n >= 4 && h[0] != 0 && h[1] == 0 && h[2] != 0 && h[3] == 0)
        return std::string("UTF-16 text (little-endian, without a byte order mark)") + convert;
    if (n >= 4 && h[0] == 0 && h[1] != 0 && h[2] == 0 && h[3] != 0)
        return std::string("UTF-16 text (big-endian, without a byte order mark)") + convert;
    return {};
}

void warn_on_stderr(const std::string& message) {
    std::fprintf(stderr, "quorvane: warning: %s\n", message.c_str());
}

}  // namespace

InputFile::InputFile(const std::string& path) : name_(path == "-" ? "<stdin>" : path) {
    if (path == "-") {
#ifdef _WIN32
        _setmode(_fileno(stdin), _O_BINARY);
#endif
        file_ = stdin;
    } else {
        file_ = std::fopen(path.c_str(), "rb");
        if (!file_)
            throw std::runtime_error("cannot open '" + host::escape_name(path) + "': " + std::strerror(errno));
        owns_file_ = true;
        struct stat st {};
        if (stat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == S_IFREG) {
            regular_file_ = true;
            plain_size_ = static_cast<std::uint64_t>(st.st_size);
        }
    }
    try {
        head_size_ = read_raw(reinterpret_cast<char*>(head_), kHead);
        const bool gzip = head_size_ >= 2 && head_[0] == 0x1F && head_[1] == 0x8B;
        if (!gzip && ends_with(path, ".gz")) {
            const std::string other = unusable_data(head_, head_size_, false);
            throw InputError(name_, 0, 0, "gzip data (the name ends in .gz)",
                             head_size_ == 0 ? "an empty file" : other.empty() ? "other data" : other);
        }
        if (!gzip) {
            const std::string other = unusable_data(head_, head_size_, false);
            if (!other.empty()) throw InputError(name_, 0, 0, "text, or gzip-compressed text", other);
            return;
        }
        plain_size_ = 0;
        if (regular_file_) check_whole_stream();
        start_decoder();
        while (text_head_size_ < kHead) {
            const std::size_t got = decoder_->read(reinterpret_cast<char*>(text_head_) + text_head_size_,
                                                   kHead - text_head_size_);
            if (got == 0) break;
            text_head_size_ += got;
        }
        const std::string other = unusable_data(text_head_, text_head_size_, true);
        if (!other.empty()) throw InputError(name_, 0, 0, "text after decompressing", other);
    } catch (...) {
        if (owns_file_) std::fclose(file_);
        owns_file_ = false;
        throw;
    }
}

InputFile::~InputFile() {
    if (owns_file_) std::fclose(file_);
}

void InputFile::start_decoder() {
    // The zero-padding warning is given by the first reading only.
    decoder_ = std::make_unique<GzipDecoder>(
        [this](char* buffer, std::size_t size) { return read_plain(buffer, size); }, name_,
        checked_whole_ ? GzipDecoder::Warning{} : GzipDecoder::Warning{warn_on_stderr});
    if (!checked_whole_) decoder_->set_damage_note("; any output before this message is incomplete");
}

void InputFile::check_whole_stream() {
    start_decoder();
    decoder_->set_damage_note("");
    std::vector<char> scratch(1 << 18);
    while (decoder_->read(scratch.data(), scratch.size()) != 0) {
    }
    if (std::fseek(file_, 0, SEEK_SET) != 0)
        throw InputError(name_, 0, 0, "a file that can be read again",
                         std::string("a seek error: ") + std::strerror(errno));
    std::clearerr(file_);
    head_size_ = read_raw(reinterpret_cast<char*>(head_), kHead);
    head_used_ = 0;
    checked_whole_ = true;
}

std::size_t InputFile::read_raw(char* buffer, std::size_t size) {
    const std::size_t got = std::fread(buffer, 1, size, file_);
    if (got == 0 && std::ferror(file_))
        throw InputError(name_, 0, 0, "a readable input",
                         std::string("a read error: ") + std::strerror(errno));
    return got;
}

std::size_t InputFile::read_plain(char* buffer, std::size_t size) {
    if (head_used_ < head_size_ && size > 0) {
        std::size_t n = 0;
        while (head_used_ < head_size_ && n < size) buffer[n++] = static_cast<char>(head_[head_used_++]);
        return n;
    }
    return read_raw(buffer, size);
}

std::size_t InputFile::read(char* buffer, std::size_t size) {
    if (!decoder_) return read_plain(buffer, size);
    if (text_head_used_ < text_head_size_ && size > 0) {
        std::size_t n = 0;
        while (text_head_used_ < text_head_size_ && n < size)
            buffer[n++] = static_cast<char>(text_head_[text_head_used_++]);
        return n;
    }
    return decoder_->read(buffer, size);
}

LineSource InputFile::lines(std::size_t max_line_bytes) {
    LineSource source([this](char* buf, std::size_t n) { return read(buf, n); });
    source.set_line_limit(name_, max_line_bytes);
    source.set_damage_may_show_as_data(compressed() && !checked_whole_);
    return source;
}

std::string InputFile::read_all() {
    std::string text;
    std::vector<char> buf(1 << 16);
    for (;;) {
        const std::size_t got = read(buf.data(), buf.size());
        if (got == 0) break;
        text.append(buf.data(), got);
    }
    return text;
}

}  // namespace quorvane::cli
