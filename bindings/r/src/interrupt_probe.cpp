// The two halves of an interrupt's way through the package, each on its
// own, for the tests: the core polls user_interrupted() between rows and
// throws Interrupted once its threads are joined, and run_guarded() turns
// that into R's interrupt condition. A real Ctrl-C cannot be timed into a
// test reliably; these steps are what it goes through.
#include <csignal>
#include <cstring>

#include "r_boundary.h"
#include "r_entry_points.h"

// step "poll": a SIGINT is delivered (R's handler marks an interrupt
// pending), then the check the core polls is asked: TRUE, and the pending
// interrupt has been caught inside R_ToplevelExec, not unwound through the
// caller. step "raise": the core's Interrupted thrown inside run_guarded().
SEXP quorvane_interrupt_probe(SEXP step) {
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
    Rf_errorcall(R_NilValue, "step: expected \"poll\" or \"raise\"");
}
