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
        if (!gzip && ends_with(path, ".gz"))
            throw InputError(name_, 0, 0, "gzip data (the name ends in .gz)",
                             head_size_ == 0 ? "an empty file" : "other data");
        if (!gzip) return;
        plain_size_ = 0;
        if (regular_file_) check_whole_stream();
        start_decoder();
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
    return decoder_ ? decoder_->read(buffer, size) : read_plain(buffer, size);
}

LineSource InputFile::lines(std::size_t max_line_bytes) {
    LineSource source([this](char* buf, std::size_t n) { return read(buf, n); });
    source.set_line_limit(name_, max_line_bytes);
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
