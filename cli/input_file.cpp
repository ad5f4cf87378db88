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
        if (stat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == S_IFREG)
            plain_size_ = static_cast<std::uint64_t>(st.st_size);
    }
    head_size_ = read_raw(reinterpret_cast<char*>(head_), sizeof head_);
    if (head_size_ == 2 && head_[0] == 0x1F && head_[1] == 0x8B) {
        decoder_ = std::make_unique<GzipDecoder>(
            [this](char* buffer, std::size_t size) { return read_plain(buffer, size); }, name_);
        plain_size_ = 0;
    } else if (ends_with(path, ".gz")) {
        if (owns_file_) std::fclose(file_);
        owns_file_ = false;
        throw InputError(name_, 0, 0, "gzip data (the name ends in .gz)",
                         head_size_ == 0 ? "an empty file" : "other data");
    }
}

InputFile::~InputFile() {
    if (owns_file_) std::fclose(file_);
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
