// Loads libQuorvane at run time by its module name, the way any host of the
// library does, and resolves its two functions by name. Nothing here links
// the library at build time; only the function types come from its header.
#ifndef QUORVANE_CLI_LIBRARY_LOADER_H
#define QUORVANE_CLI_LIBRARY_LOADER_H

#include <stdexcept>
#include <string>
#include <vector>

#include "shape_functions.h"

namespace quorvane::cli {

// The library could not be loaded or lacks a function. The message names
// every file tried and the system's reason for each.
class LoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The module's file name on this system: Quorvane.dll, libQuorvane.dylib or
// libQuorvane.so.
const char* library_file_name() noexcept;

// Where the library is looked for, in order. An explicit name (from
// --library or QUORVANE_LIBRARY) is the only candidate: when it exists as a
// file, by its absolute path; otherwise as given, for the system to resolve
// (a bare module name such as libQuorvane.so.1). Otherwise: beside
// the executable, then in the install layout's library folder relative to it
// (bin/../lib), then the bare module name, which the system's own search
// (LD_LIBRARY_PATH and the loader's cache; the DLL search order) resolves;
// in each place libQuorvane.so first, then its soname libQuorvane.so.1.
std::vector<std::string> library_candidates(const std::string& explicit_path);

// The folder holding the running executable, with a trailing separator, or
// "" when the system cannot say.
std::string executable_directory();

class LoadedLibrary {
public:
    // Tries the candidates in order and keeps the first that loads and has
    // both functions. Throws LoadError.
    static LoadedLibrary open(const std::string& explicit_path);

    LoadedLibrary(LoadedLibrary&& other) noexcept;
    LoadedLibrary& operator=(LoadedLibrary&& other) noexcept;
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;
    ~LoadedLibrary();

    const host::ShapeFunctions& functions() const noexcept { return functions_; }
    // The absolute path of the file loaded (the name tried, if the system
    // cannot say).
    const std::string& path() const noexcept { return path_; }

private:
    LoadedLibrary() = default;
    void* handle_ = nullptr;
    host::ShapeFunctions functions_;
    std::string path_;
};

}  // namespace quorvane::cli

#endif
