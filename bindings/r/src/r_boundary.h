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

#include "estimation_method.h"
#include "group_coding.h"
#include "interruption.h"
#include "outcome.h"
#include "shape_fit.h"
#include "shape_functions.h"

#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

namespace quorvane::r {

// The library's two functions, compiled into this package.
extern const host::ShapeFunctions linked_library;

[[noreturn]] void raise_interrupt();

// Runs work(); an exception becomes an R error with its message alone
// (the core's messages say where and what: no R call is prefixed), and the
// core's Interrupted (thrown after it has joined its threads) becomes R's
// interrupt condition. Both are raised here, after work() and everything it
// made are gone; the caller's frame must hold no C++ object that needs its
// destructor either (R's longjmp would skip it).
template <class Work>
void run_guarded(Work&& work) {
    char message[8192];
    bool failed = false, interrupted = false;
    try {
        work();
    } catch (const host::Interrupted&) {
        interrupted = true;
    } catch (const std::exception& e) {
        std::snprintf(message, sizeof message, "%s", e.what());
        failed = true;
    } catch (...) {
        std::snprintf(message, sizeof message, "%s", "unexpected failure in the Quorvane host core");
        failed = true;
    }
    if (interrupted) raise_interrupt();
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
    // A vector of few distinct labels: observation i's label is text[entry[i]]
    // (text and bytes then per entry, `entries` of them), else null.
    const int* entry = nullptr;
    int entries = 0;

    // Where label i is in `strings`.
    std::size_t index(std::size_t i) const {
        return codes ? static_cast<std::size_t>(codes[i] - 1) : i;
    }
    std::string_view at(std::size_t i) const {
        return string(entry ? static_cast<std::size_t>(entry[i]) : index(i));
    }
    std::string_view string(std::size_t k) const {
        return {text[k], static_cast<std::size_t>(bytes[k])};
    }
};

// The labels of `x` (`what` names it in messages): a factor (its levels),
// a character vector, a logical or integer vector as as.character() writes
// it, or a double vector by exact value, each label the shortest decimal
// that reads back as that double (so 0.3 and 0.1 + 0.2 are two labels, as
// they are two values; -0 is 0). Anything else, and an NA label, is an R
// error. One PROTECT is left for the caller to UNPROTECT.
// A character (or coerced) vector of at most a few distinct labels is held
// as entries (Labels::entry), each label's text read once.
Labels read_labels(SEXP x, const char* what = "group");

// The labels as the core's indexed form where they have one (a factor's
// codes into its levels, a vector's entries), each entry's text read once;
// false where every label has its own text.
bool indexed_labels(const Labels& labels, host::IndexedLabels& indexed);

// The labels of the argument `order`, read as read_labels does; NULL (no
// order) gives none. One PROTECT is left for the caller to UNPROTECT.
Labels read_order(SEXP order);

// The groups' fixed order, or none (the core then takes them in order of
// first appearance): `order` (three labels, checked by the core, named
// "order" in its messages) where it has any, else a factor's levels, which
// must be three; a factor with more, some unused, is refused naming them,
// with droplevels() as the way out. C++ work.
std::vector<std::string> group_order(const Labels& group, const Labels& order);

// The method a fit names, read in phase 1: the text of a single string, or
// "mle" for the default c("mle", "library"); anything else as text (in
// R's memory) for the core to refuse with its message in phase 2.
const char* method_text(SEXP method);

// The threads a user asked for, in phase 1: the number as a double (NA as
// NaN); anything but a single number is an R error. thread_count() checks
// it with the core's rule in phase 2 and applies the environment's
// `limit` (NA: none; see thread_limit() in the R code).
struct ThreadRequest {
    double requested = 0;
    int limit = NA_INTEGER;
};
ThreadRequest read_threads(SEXP threads, SEXP limit);
unsigned thread_count(const ThreadRequest& request);

// An InterruptCheck for the core: R_CheckUserInterrupt run inside
// R_ToplevelExec, so that a pending interrupt is caught there (and
// remembered as "yes") instead of unwinding through the core's frames.
// Polled on R's thread only, as the core promises.
bool user_interrupted();

// raise_interrupt() (declared above run_guarded) raises R's interrupt
// condition, as Ctrl-C at an R prompt gives it (a tryCatch's interrupt
// handler sees it). It does not return.

// The core's outcome names as an R character vector, from its codes, and
// one outcome or method as a shared constant string.
SEXP outcome_names(const int* codes, R_xlen_t n);
SEXP outcome_string(host::Outcome outcome);
SEXP method_string(host::EstimationMethod method);

// Where the maximum-likelihood fit finds no information its numbers are
// not available: R's NA (the core's NaN would print as NaN, "not a
// number", as if something had been computed).
inline bool numbers_available(const host::ShapeFit& f) noexcept {
    return !(f.method == host::EstimationMethod::mle && f.outcome == host::Outcome::no_information);
}
inline double shown(double value, bool available) noexcept { return available ? value : NA_REAL; }

// Constant R objects made once, when the package is loaded.
void make_constants();

// Gives a new single fit (a list of its 14 components, with no attributes
// yet) its names and its class "quorvane_theta", in that order, each a
// constant vector shared by every fit. The same object as Rf_setAttrib of
// each makes, without its checks of the names' type and length and of the
// class, which hold by construction, and so without their cost on a fit of
// a few microseconds.
void set_fit_attributes(SEXP fit);

}  // namespace quorvane::r

#endif
