#include "output_file.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "interrupt.h"
#include "message_text.h"

#include "system_message.h"

#ifdef _WIN32
#  ifndef WIN32_LEAN_AND_MEAN
#    define WIN32_LEAN_AND_MEAN
#  endif
#  include <windows.h>
#  include <fcntl.h>
#  include <io.h>
#else
#  include <fcntl.h>
#  include <sys/stat.h>
#  include <sys/types.h>
#  include <unistd.h>
#endif

namespace quorvane::cli {

namespace {

// A path as messages show it: quoted, whole, its control bytes escaped.
std::string quoted(const std::string& path) { return "'" + host::escape_name(path) + "'"; }

// The folder part of a path, with its trailing separator ("" for none), and
// the name part.
std::pair<std::string, std::string> split_path(const std::string& path) {
#ifdef _WIN32
    const std::size_t cut = path.find_last_of("/\\:");
#else
    const std::size_t cut = path.find_last_of('/');
#endif
    if (cut == std::string::npos) return {std::string(), path};
    return {path.substr(0, cut + 1), path.substr(cut + 1)};
}

// Identity of a file: device and inode, or volume and file index.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t index = 0;
    bool operator==(const FileIdentity& o) const { return device == o.device && index == o.index; }
};

#ifdef _WIN32
bool identity_of_handle(HANDLE h, FileIdentity& id) {
    BY_HANDLE_FILE_INFORMATION info;
    if (h == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(h, &info)) return false;
    id.device = info.dwVolumeSerialNumber;
    id.index = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    return true;
}

HANDLE open_existing(const std::string& path) {
    // No access rights asked for: only the metadata is read. Backup
    // semantics let a folder be opened too.
    return CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool identity_of(const std::string& path, FileIdentity& id) {
    if (path == "-") return identity_of_handle(GetStdHandle(STD_INPUT_HANDLE), id);
    const HANDLE h = open_existing(path);
    const bool ok = identity_of_handle(h, id);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    return ok;
}

// Whether `path` exists as something other than a file on disk (NUL, CON,
// a pipe).
bool exists_as_non_file(const std::string& path) {
    const HANDLE h = open_existing(path);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool disk = GetFileType(h) == FILE_TYPE_DISK;
    CloseHandle(h);
    return !disk;
}
#else
bool identity_of(const std::string& path, FileIdentity& id) {
    struct stat st;
    // stat follows symbolic links: a link to the input is the input.
    if ((path == "-" ? fstat(STDIN_FILENO, &st) : stat(path.c_str(), &st)) != 0) return false;
    id.device = static_cast<std::uint64_t>(st.st_dev);
    id.index = static_cast<std::uint64_t>(st.st_ino);
    return true;
}
#endif

}  // namespace

void refuse_output_over_inputs(const std::string& output,
                               const std::vector<std::pair<std::string, std::string>>& inputs) {
    if (output.empty() || output == "-") return;
    FileIdentity out;
    if (!identity_of(output, out)) return;  // not there yet: nothing to overwrite
    for (const auto& [what, path] : inputs) {
        FileIdentity in;
        if (path.empty() || !identity_of(path, in) || !(in == out)) continue;
        const std::string name = path == "-" ? "(standard input)" : quoted(path);
        throw OutputOverInput("-o " + quoted(output) +
                              ": expected a file that is not an input, found " + what + " " +
                              name + (path == output ? "" : " (the same file)"));
    }
}

OutputFile::OutputFile(const std::string& output) : target_(output), display_name_(quoted(output)) {
#ifdef _WIN32
    if (exists_as_non_file(output)) {
        stream_ = std::fopen(output.c_str(), "wb");
        if (!stream_) throw OutputError("cannot open " + display_name_ + ": " + std::strerror(errno));
        return;
    }
    const auto [folder, name] = split_path(target_);
    DeferredInterrupts deferred;
    HANDLE h = INVALID_HANDLE_VALUE;
    for (unsigned attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE; ++attempt) {
        temporary_ = folder + "." + name + "." + std::to_string(GetCurrentProcessId()) + "-" +
                     std::to_string(attempt);
        // Shared for deletion, so that the console handler can remove it
        // while it is open.
        h = CreateFileA(temporary_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                        nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        temporary_.clear();
        throw OutputError("cannot create a temporary file beside " + display_name_ + ": " +
                          system_message(code));
    }
    remove_on_interrupt(temporary_.c_str());
    const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(h), _O_WRONLY | _O_BINARY);
    if (fd < 0) CloseHandle(h);
    stream_ = fd < 0 ? nullptr : _fdopen(fd, "wb");
    if (!stream_) {
        if (fd >= 0) _close(fd);
        DeleteFileA(temporary_.c_str());
        remove_on_interrupt(nullptr);
        temporary_.clear();
        throw OutputError("cannot open a temporary file beside " + display_name_);
    }
#else
    struct stat st;
    const bool exists = stat(output.c_str(), &st) == 0;
    struct stat link;
    const bool is_link = lstat(output.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
    if ((exists && !S_ISREG(st.st_mode)) || (is_link && !exists)) {
        // A device, a pipe, or a link to nothing yet: written in place.
        stream_ = std::fopen(output.c_str(), "wb");
        if (!stream_) throw OutputError("cannot open " + display_name_ + ": " + std::strerror(errno));
        return;
    }
    if (is_link) {
        // Replace the file the link points to, not the link.
        char* resolved = realpath(output.c_str(), nullptr);
        if (!resolved) throw OutputError("cannot resolve " + display_name_ + ": " + std::strerror(errno));
        target_ = resolved;
        std::free(resolved);
    }
    const auto [folder, name] = split_path(target_);
    std::string pattern = folder + "." + name + ".XXXXXX";
    mode_t mode = 0;
    if (exists) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    int fd = -1;
    {
        DeferredInterrupts deferred;
        fd = mkstemp(pattern.data());
        if (fd >= 0) {
            temporary_ = pattern;
            remove_on_interrupt(temporary_.c_str());
        }
    }
    if (fd < 0)
        throw OutputError("cannot create a temporary file beside " + display_name_ + ": " +
                          std::strerror(errno));
    // A replaced file keeps its owner where we may give it (root may; anyone
    // may keep the group they belong to); otherwise the new file is ours.
    if (exists) {
        const int kept = fchown(fd, st.st_uid, st.st_gid);
        (void)kept;
    }
    if (fchmod(fd, mode) != 0 || !(stream_ = fdopen(fd, "wb"))) {
        const int e = errno;
        if (!stream_) close(fd);
        discard();
        throw OutputError("cannot create a temporary file beside " + display_name_ + ": " +
                          std::strerror(e));
    }
#endif
}

OutputFile::~OutputFile() {
    if (!committed_) discard();
}

void OutputFile::discard() noexcept {
    if (stream_) std::fclose(stream_);
    stream_ = nullptr;
    if (temporary_.empty()) return;
    DeferredInterrupts deferred;
#ifdef _WIN32
    DeleteFileA(temporary_.c_str());
#else
    unlink(temporary_.c_str());
#endif
    remove_on_interrupt(nullptr);
    temporary_.clear();
}

void OutputFile::commit() {
    auto fail = [this](const std::string& what, const std::string& reason) {
        discard();
        throw OutputError(what + display_name_ + ": " + reason);
    };
    if (std::fflush(stream_) != 0 || std::ferror(stream_)) fail("cannot write ", std::strerror(errno));
    if (temporary_.empty()) {
        const int closed = std::fclose(stream_);
        stream_ = nullptr;
        if (closed != 0) fail("cannot write ", std::strerror(errno));
        committed_ = true;
        return;
    }
    // The data reach the disk before the name does: after a crash the name
    // holds either the old file or the whole new one.
#ifdef _WIN32
    if (_commit(_fileno(stream_)) != 0) fail("cannot write ", std::strerror(errno));
#else
    if (fsync(fileno(stream_)) != 0 && errno != EINVAL && errno != EROFS)
        fail("cannot write ", std::strerror(errno));
#endif
    const int closed = std::fclose(stream_);
    stream_ = nullptr;
    if (closed != 0) fail("cannot write ", std::strerror(errno));
    std::string reason;
    {
        DeferredInterrupts deferred;
#ifdef _WIN32
        if (!MoveFileExA(temporary_.c_str(), target_.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            reason = system_message(GetLastError());
#else
        if (std::rename(temporary_.c_str(), target_.c_str()) != 0) reason = std::strerror(errno);
#endif
        if (reason.empty()) {
            remove_on_interrupt(nullptr);
            temporary_.clear();
        }
    }
    if (!reason.empty()) fail("cannot rename the temporary file onto ", reason);
    committed_ = true;
#ifndef _WIN32
    // The rename itself made durable; a folder that cannot be synced (some
    // network file systems) does not undo a finished run.
    const std::string folder = split_path(target_).first;
    const int dir = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
#endif
}

}  // namespace quorvane::cli
