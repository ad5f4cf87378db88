// A single fit's log-likelihoods and test of overdispersion, made when R
// first reads them.
//
// The fit holds four numbers beside theta: log_likelihood (l(theta_hat)),
// poisson_log_likelihood (l(+inf)), lr and p_value. They cost about as much
// as the fit itself where the counts are many and distinct (a log-gamma
// form per distinct count, or per observation for the library's method),
// and most calls never read them. So each is a length-one double vector
// whose value the core computes on first read (an ALTREP vector): for R
// code it is an ordinary number (printing, arithmetic, identical(),
// saveRDS() all read it), with the same bits whenever it is read, and a fit
// whose numbers nobody reads pays nothing for them.
//
// What they are computed from lives in R's memory, not C++'s (so no
// finalizer, which would cost more than the fit on small data): the fit's
// own y and group, and a raw vector holding the ShapeFit and the group
// means. The MLE's histogram is made again from y and group when the
// numbers are read: the same counts and codes, so the same histogram, and
// the same bits as the full profile summary.
#ifndef QUORVANE_R_PENDING_LIKELIHOOD_H
#define QUORVANE_R_PENDING_LIKELIHOOD_H

#include "group_summary.h"
#include "shape_fit.h"

#define R_NO_REMAP
#include <R_ext/Rdynload.h>
#include <Rinternals.h>

namespace quorvane::r {

// Makes the class; called once, from the package's init routine.
void register_pending_likelihood(DllInfo* dll);

// The three steps of an entry point (r_boundary.h):
//   1. likelihood_source(y, group) allocates what the numbers are made
//      from: y, the fit's integer vector of the checked counts, and group,
//      its integer vector of each one's group 1..3 (protect the result);
//   2. hold_fit(source, fit, parameters), inside the guarded C++ work,
//      stores the fit and the group means: plain stores into it (the MLE's
//      no-information gets NA, as theta does);
//   3. set_pending_likelihood() stores the four vectors in result[first],
//      ..., result[first + 3] (log_likelihood, poisson_log_likelihood, lr,
//      p_value).
SEXP likelihood_source(SEXP y, SEXP group);
void hold_fit(SEXP source, const host::ShapeFit& fit, const host::GroupParameters& parameters) noexcept;
void set_pending_likelihood(SEXP result, R_xlen_t first, SEXP source);

}  // namespace quorvane::r

#endif
