// Reproduces every result of the conformance corpus with a Quorvane library
// loaded at run time by name, the way a host program uses it: LoadLibrary and
// GetProcAddress on Windows, dlopen and dlsym elsewhere. The library is not
// linked, so what is checked is exactly the module a host would load and the
// two functions it resolves there, called through cdecl function pointers.
//
//   check_conformance_corpus <corpus file> [<library>]
//
// <library> defaults to Quorvane.dll on Windows (found by the system's DLL
// search order); elsewhere it is the path of libQuorvane.so. Every result must
// match its stored bit pattern (all NaNs count as equal). Prints each
// difference with its line, and exits 0 only when there is none.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "corpus_format.h"

#ifdef _WIN32
#include <windows.h>
#define QUORVANE_CDECL __cdecl
#else
#include <dlfcn.h>
#define QUORVANE_CDECL
#endif

namespace {

using ScoreFunction = void(QUORVANE_CDECL*)(double*, const std::int32_t*, double, double, double,
                                            double, std::int32_t, std::int32_t, std::int32_t,
                                            std::int32_t);
using ShapeFunction = void(QUORVANE_CDECL*)(const std::int32_t*, const double*, const double*,
                                            const double*, const std::int32_t*,
                                            const std::int32_t*, const std::int32_t*, double*);

struct Library {
    ScoreFunction score = nullptr;
    ShapeFunction shape = nullptr;
};

bool load(const char* name, Library* lib) {
#ifdef _WIN32
    HMODULE module = LoadLibraryA(name);
    if (module == nullptr) {
        std::fprintf(stderr, "cannot load %s (error %lu)\n", name,
                     static_cast<unsigned long>(GetLastError()));
        return false;
    }
    lib->score = reinterpret_cast<ScoreFunction>(
        reinterpret_cast<void*>(GetProcAddress(module, "erste_Abl_func")));
    lib->shape = reinterpret_cast<ShapeFunction>(
        reinterpret_cast<void*>(GetProcAddress(module, "newton_Shape")));
#else
    void* module = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        std::fprintf(stderr, "cannot load %s: %s\n", name, dlerror());
        return false;
    }
    lib->score = reinterpret_cast<ScoreFunction>(dlsym(module, "erste_Abl_func"));
    lib->shape = reinterpret_cast<ShapeFunction>(dlsym(module, "newton_Shape"));
#endif
    if (lib->score == nullptr || lib->shape == nullptr) {
        std::fprintf(stderr, "%s does not export erste_Abl_func and newton_Shape\n", name);
        return false;
    }
    return true;
}

struct Data {
    double mu1 = 0, mu2 = 0, mu3 = 0;
    std::int32_t size1 = 0, size2 = 0, size3 = 0;
    // One entry more than the counts, so the pointer is valid even for none.
    std::vector<std::int32_t> counts{0};
};

// Distance in units in the last place between two finite doubles of the same
// sign; what a last-bit difference in a logarithm shows up as.
std::uint64_t ulps_apart(double a, double b) {
    const std::uint64_t x = corpus::bits_of(a), y = corpus::bits_of(b);
    return x > y ? x - y : y - x;
}

bool read_hex(std::istringstream& in, double* x) {
    std::string word;
    return static_cast<bool>(in >> word) && corpus::parse_hex(word.c_str(), x);
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    const char* library = argc > 2 ? argv[2] : "Quorvane.dll";
#else
    const char* library = argc > 2 ? argv[2] : nullptr;
#endif
    if (argc < 2 || library == nullptr) {
        std::fprintf(stderr, "usage: check_conformance_corpus <corpus file> <library>\n");
        return 2;
    }
    Library lib;
    if (!load(library, &lib)) return 1;
    std::ifstream file(argv[1]);
    if (!file) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }

    long declared = -1, checked = 0, differ = 0, line_number = 0;
    bool have_data = false;
    Data d;
    std::string line;
    while (std::getline(file, line)) {
        ++line_number;
        if (line.empty() || line[0] == '#') continue;
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        bool ok = true;
        double expected = 0, actual = 0, theta = 0;
        std::int32_t total = 0;
        if (kind == "cases") {
            ok = static_cast<bool>(in >> declared);
        } else if (kind == "data") {
            std::int64_t n = -1;
            ok = read_hex(in, &d.mu1) && read_hex(in, &d.mu2) && read_hex(in, &d.mu3) &&
                 static_cast<bool>(in >> d.size1 >> d.size2 >> d.size3 >> n) && n >= 0;
            d.counts.assign(static_cast<std::size_t>(ok ? n : 0) + 1, 0);
            for (std::int64_t i = 0; ok && i < n; ++i) ok = static_cast<bool>(in >> d.counts[i]);
            have_data = ok;
        } else if (kind == "shape" && have_data) {
            ok = read_hex(in, &expected);
            lib.shape(d.counts.data(), &d.mu1, &d.mu2, &d.mu3, &d.size1, &d.size2, &d.size3,
                      &actual);
        } else if (kind == "score" && have_data) {
            ok = read_hex(in, &theta) && static_cast<bool>(in >> total) && read_hex(in, &expected);
            if (ok)
                lib.score(&actual, d.counts.data(), theta, d.mu1, d.mu2, d.mu3, d.size1, d.size2,
                          d.size3, total);
        } else {
            ok = false;
        }
        std::string rest;
        if (!ok || (in >> rest)) {
            std::fprintf(stderr, "%s:%ld: malformed line\n", argv[1], line_number);
            return 1;
        }
        if (kind != "shape" && kind != "score") continue;
        ++checked;
        if (!corpus::same_result(expected, actual)) {
            ++differ;
            std::printf("%s:%ld: %s", argv[1], line_number, kind.c_str());
            if (kind == "score") std::printf(" at theta %.17g", theta);
            std::printf(": expected %s (%.17g), got %s (%.17g)", corpus::hex(expected).c_str(),
                        expected, corpus::hex(actual).c_str(), actual);
            if (std::isfinite(expected) && std::isfinite(actual) &&
                std::signbit(expected) == std::signbit(actual))
                std::printf(", %llu ulp apart",
                            static_cast<unsigned long long>(ulps_apart(expected, actual)));
            std::printf("\n");
        }
    }
    if (checked != declared) {
        std::fprintf(stderr, "%s: %ld cases read, header declares %ld\n", argv[1], checked,
                     declared);
        return 1;
    }
    std::printf("%s: %ld of %ld results differ\n", library, differ, checked);
    return differ == 0 ? 0 : 1;
}
