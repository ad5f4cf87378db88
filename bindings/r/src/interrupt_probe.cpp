// The steps of an interrupt's way through the package, each on its own,
// for the tests: the core polls user_interrupted() between rows and throws
// Interrupted once its threads are joined, and run_guarded() turns that
// into R's interrupt condition. (The whole way, a SIGINT sent to an R
// process in a long matrix call, is tested from a second process.)
#include <csignal>
#include <cstdint>
#include <cstring>
#include <vector>

#include "r_boundary.h"
#include "r_entry_points.h"
#include "row_estimates.h"

// step "yes" (with an integer matrix): its rows by the library's method on
// one thread with a check that always says yes; TRUE where the core stopped
// (Interrupted, caught here), FALSE where it finished without asking.
namespace {

SEXP interrupt_probe_yes(SEXP counts) {
    if (TYPEOF(counts) != INTSXP) Rf_errorcall(R_NilValue, "counts: expected an integer matrix");
    quorvane::host::DenseCounts m;
    m.rows = static_cast<std::size_t>(Rf_nrows(counts));
    m.columns = static_cast<std::size_t>(Rf_ncols(counts));
    m.row_stride = 1;
    m.column_stride = static_cast<std::ptrdiff_t>(m.rows);
    m.data = INTEGER(counts);
    m.type = quorvane::host::ElementType::int32;
    bool stopped = false;
    quorvane::r::run_guarded([&] {
        std::vector<std::uint8_t> groups(m.columns);
        for (std::size_t j = 0; j < m.columns; ++j) groups[j] = static_cast<std::uint8_t>(j % 3);
        try {
            quorvane::host::estimate_rows(quorvane::r::linked_library, m, groups,
                                          {quorvane::host::EstimationMethod::library, nullptr},
                                          1, {}, [] { return true; });
        } catch (const quorvane::host::Interrupted&) {
            stopped = true;
        }
    });
    return Rf_ScalarLogical(stopped);
}

}  // namespace

// step "poll": a SIGINT is delivered (R's handler marks an interrupt
// pending), then the check the core polls is asked: TRUE, and the pending
// interrupt has been caught inside R_ToplevelExec, not unwound through the
// caller. step "raise": the core's Interrupted thrown inside run_guarded().
SEXP quorvane_interrupt_probe(SEXP step, SEXP counts) {
    const char* which = TYPEOF(step) == STRSXP && XLENGTH(step) == 1 ? CHAR(STRING_ELT(step, 0)) : "";
    if (std::strcmp(which, "poll") == 0) {
        std::raise(SIGINT);
        const bool first = quorvane::r::user_interrupted();
        const bool second = quorvane::r::user_interrupted();  // caught once: none pending now
        SEXP out = PROTECT(Rf_allocVector(LGLSXP, 2));
        LOGICAL(out)[0] = first;
        LOGICAL(out)[1] = second;
        UNPROTECT(1);
        return out;
    }
    if (std::strcmp(which, "raise") == 0) {
        quorvane::r::run_guarded([] { throw quorvane::host::Interrupted(); });
        return R_NilValue;
    }
    if (std::strcmp(which, "yes") == 0) return interrupt_probe_yes(counts);
    Rf_errorcall(R_NilValue, "step: expected \"poll\", \"raise\" or \"yes\"");
}
