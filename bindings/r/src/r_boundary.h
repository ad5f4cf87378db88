// Where R meets the C++ host core.
//
// R reports an error by a longjmp, which skips C++ destructors, and a C++
// exception must never unwind into R. So every entry point works in three
// phases:
//   1. R objects are read (data pointers, labels) and the results allocated,
//      with no C++ object alive: an R error here unwinds nothing of ours;
//   2. the C++ work runs inside run_guarded(), touching R only through the
//      pointers of phase 1 (reads and plain stores, no allocation); an
//      exception is caught there, its message copied out, and every C++
//      object is destroyed before
//   3. the message becomes an R error, or the results are finished.
#ifndef QUORVANE_R_BOUNDARY_H
#define QUORVANE_R_BOUNDARY_H

#include <cstddef>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "shape_functions.h"

#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

namespace quorvane::r {

// The library's two functions, compiled into this package.
extern const host::ShapeFunctions linked_library;

// Runs work(); an exception becomes an R error with its message alone
// (the core's messages say where and what: no R call is prefixed).
template <class Work>
void run_guarded(Work&& work) {
    char message[8192];
    bool failed = false;
    try {
        work();
    } catch (const std::exception& e) {
        std::snprintf(message, sizeof message, "%s", e.what());
        failed = true;
    } catch (...) {
        std::snprintf(message, sizeof message, "%s", "unexpected failure in the Quorvane host core");
        failed = true;
    }
    if (failed) Rf_errorcall(R_NilValue, "%s", message);
}

// Group labels read in phase 1, as UTF-8 text in R's memory: one per
// observation, or for a factor its levels and codes.
struct Labels {
    std::size_t n = 0;
    SEXP strings = R_NilValue;          // the labels, or a factor's levels
    const char* const* text = nullptr;  // per element of `strings`
    const int* bytes = nullptr;
    const int* codes = nullptr;         // a factor's 1-based codes, else null
    int levels = 0;

    std::string_view at(std::size_t i) const {
        const std::size_t k = codes ? static_cast<std::size_t>(codes[i] - 1) : i;
        return {text[k], static_cast<std::size_t>(bytes[k])};
    }

    // The groups in their fixed order (a factor's levels), or none: the
    // core then takes them in order of first appearance. C++ work.
    std::vector<std::string> fixed_order() const {
        std::vector<std::string> order;
        if (codes)
            for (int k = 0; k < levels; ++k) order.emplace_back(text[k], bytes[k]);
        return order;
    }
};

// The labels of `group`: a factor (its levels fix the groups and their
// order), a character vector, or a logical or numeric vector, taken as its
// text (as as.character() writes it). Anything else, and an NA label, is an
// R error. One PROTECT is left for the caller to UNPROTECT.
Labels read_labels(SEXP group);

// The method a fit names: the text of a single string, read in phase 1;
// the core names the method (or rejects the text) in phase 2.
std::string method_text(SEXP method);

// The core's outcome names as an R character vector, from its codes.
SEXP outcome_names(const int* codes, R_xlen_t n);

// Constant R objects made once, when the package is loaded.
void make_constants();
SEXP fit_names();  // the names of a single fit's components
SEXP fit_class();  // "quorvane_theta"

}  // namespace quorvane::r

#endif
