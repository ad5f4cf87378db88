#include "library_loader.h"

#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "message_text.h"
#include "system_message.h"

#ifdef _WIN32
#  ifndef WIN32_LEAN_AND_MEAN
#    define WIN32_LEAN_AND_MEAN
#  endif
#  include <windows.h>
#else
#  include <dlfcn.h>
#  include <unistd.h>
#  if defined(__APPLE__)
#    include <mach-o/dyld.h>
#  endif
#endif

#ifndef QUORVANE_BIN_TO_LIB
#  define QUORVANE_BIN_TO_LIB "../lib"
#endif

namespace quorvane::cli {

namespace {

#ifdef _WIN32
constexpr char kSeparator = '\\';

void* open_module(const std::string& path, std::string& reason) {
    // No "missing DLL" dialog box: a failure is reported here, in words.
    const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE h = LoadLibraryA(path.c_str());
    const DWORD code = GetLastError();
    SetErrorMode(previous);
    if (!h) reason = system_message(code);
    return reinterpret_cast<void*>(h);
}

void* find_symbol(void* handle, const char* name, std::string& reason) {
    FARPROC p = GetProcAddress(reinterpret_cast<HMODULE>(handle), name);
    if (!p) reason = system_message(GetLastError());
    return reinterpret_cast<void*>(p);
}

void close_module(void* handle) { FreeLibrary(reinterpret_cast<HMODULE>(handle)); }

// The file the module was loaded from, whatever name found it.
std::string module_file(void* handle, void* /*symbol*/) {
    char buf[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameA(reinterpret_cast<HMODULE>(handle), buf, sizeof buf);
    return n > 0 && n < sizeof buf ? std::string(buf, n) : std::string();
}
#else
constexpr char kSeparator = '/';

void* open_module(const std::string& path, std::string& reason) {
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char* e = dlerror();
        reason = e ? e : "unknown error";
    }
    return h;
}

void* find_symbol(void* handle, const char* name, std::string& reason) {
    dlerror();
    void* p = dlsym(handle, name);
    if (!p) {
        const char* e = dlerror();
        reason = e ? e : "symbol not found";
    }
    return p;
}

void close_module(void* handle) { dlclose(handle); }

// The file the module was loaded from, whatever name found it: the one that
// holds one of its functions.
std::string module_file(void* /*handle*/, void* symbol) {
    Dl_info info;
    if (!symbol || dladdr(symbol, &info) == 0 || !info.dli_fname) return std::string();
    return info.dli_fname;
}
#endif

// A name that exists as a file is that file: it is opened by its absolute
// path, so that the system's search (which a bare name would go through, and
// which never looks in the working folder on Linux) cannot load another copy.
std::string as_file_path(const std::string& name) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(name, ec)) return name;
    const std::filesystem::path absolute = std::filesystem::absolute(name, ec);
    return ec ? name : absolute.string();
}

template <class Fn>
Fn as_function(void* p) {
    // Object and function pointers share a representation on every platform
    // that has dlsym or GetProcAddress.
    Fn f;
    static_assert(sizeof f == sizeof p, "function and object pointers differ in size");
    std::memcpy(&f, &p, sizeof f);
    return f;
}

}  // namespace

const char* library_file_name() noexcept {
#if defined(_WIN32)
    return "Quorvane.dll";
#elif defined(__APPLE__)
    return "libQuorvane.dylib";
#else
    return "libQuorvane.so";
#endif
}

std::string executable_directory() {
    std::string path;
#if defined(_WIN32)
    char buf[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
    if (n > 0 && n < sizeof buf) path.assign(buf, n);
#elif defined(__APPLE__)
    char buf[4096];
    uint32_t size = sizeof buf;
    if (_NSGetExecutablePath(buf, &size) == 0) path = buf;
#else
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
    if (n > 0 && static_cast<std::size_t>(n) < sizeof buf) path.assign(buf, static_cast<std::size_t>(n));
#endif
    std::size_t cut = path.find_last_of(kSeparator);
#ifdef _WIN32
    const std::size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && (cut == std::string::npos || slash > cut)) cut = slash;
#endif
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::vector<std::string> library_candidates(const std::string& explicit_path) {
    if (!explicit_path.empty()) return {as_file_path(explicit_path)};
    // Each place by the development name and, where there is one, the
    // soname: a runtime-only install (a package of the library alone, or a
    // prefix outside the system's paths) has libQuorvane.so.1 but no
    // libQuorvane.so.
    std::vector<std::string> names = {library_file_name()};
#if !defined(_WIN32) && !defined(__APPLE__)
    names.push_back(names[0] + "." + std::to_string(QUORVANE_VERSION_MAJOR));
#endif
    std::vector<std::string> folders;
    const std::string dir = executable_directory();
    if (!dir.empty()) {
        folders.push_back(dir);
        if (std::string(QUORVANE_BIN_TO_LIB) != ".")
            folders.push_back(dir + QUORVANE_BIN_TO_LIB + kSeparator);
    }
    folders.push_back("");  // the system's search
    std::vector<std::string> c;
    for (const std::string& folder : folders)
        for (const std::string& name : names) c.push_back(folder + name);
    return c;
}

LoadedLibrary LoadedLibrary::open(const std::string& explicit_path) {
    std::string tried;
    for (const std::string& candidate : library_candidates(explicit_path)) {
        std::string reason;
        void* handle = open_module(candidate, reason);
        if (!handle) {
            // dlerror() often starts with the file name itself.
            if (reason.compare(0, candidate.size() + 2, candidate + ": ") == 0)
                reason.erase(0, candidate.size() + 2);
            tried += "\n  " + host::escape_name(candidate) + ": " + host::escape_name(reason);
            continue;
        }
        LoadedLibrary lib;
        lib.handle_ = handle;
        lib.path_ = candidate;
        std::string missing;
        void* score = find_symbol(handle, "erste_Abl_func", reason);
        if (!score)
            missing += "\n  " + host::escape_name(candidate) + ": erste_Abl_func: " + host::escape_name(reason);
        void* estimate = find_symbol(handle, "newton_Shape", reason);
        if (!estimate)
            missing += "\n  " + host::escape_name(candidate) + ": newton_Shape: " + host::escape_name(reason);
        if (!missing.empty()) {
            // A file that loads but is not the library is a hard error: the
            // user (or the search) pointed at the wrong thing.
            throw LoadError("the Quorvane library lacks a function:" + missing);
        }
        lib.functions_.score = as_function<host::ScoreFunction>(score);
        lib.functions_.estimate = as_function<host::EstimatorFunction>(estimate);
        const std::string file = module_file(handle, estimate);
        if (!file.empty()) {
            std::error_code ec;
            const std::filesystem::path absolute = std::filesystem::absolute(file, ec);
            lib.path_ = ec ? file : absolute.lexically_normal().string();
        }
        return lib;
    }
    throw LoadError("cannot load the Quorvane library (give its path with --library "
                    "or QUORVANE_LIBRARY); tried:" + tried);
}

LoadedLibrary::LoadedLibrary(LoadedLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      functions_(std::exchange(other.functions_, {})),
      path_(std::move(other.path_)) {}

LoadedLibrary& LoadedLibrary::operator=(LoadedLibrary&& other) noexcept {
    if (this != &other) {
        if (handle_) close_module(handle_);
        handle_ = std::exchange(other.handle_, nullptr);
        functions_ = std::exchange(other.functions_, {});
        path_ = std::move(other.path_);
    }
    return *this;
}

LoadedLibrary::~LoadedLibrary() {
    if (handle_) close_module(handle_);
}

}  // namespace quorvane::cli
