// The maximum-likelihood estimate of theta from the accurate score
// (score_and_curvature.h), with the standard error from the analytic
// curvature at the estimate and the outcome by the library's rule applied to
// the exact root: estimate exactly when the root lies below 488281.25,
// no-overdispersion when the likelihood still rises there, boundary when it
// rises towards theta -> 0, and no-information where the data say nothing
// about dispersion (every count 0, or no group with two observations).
#ifndef QUORVANE_HOST_MAXIMUM_LIKELIHOOD_H
#define QUORVANE_HOST_MAXIMUM_LIKELIHOOD_H

#include "count_histogram.h"
#include "shape_fit.h"

namespace quorvane::host {

// fit.method is EstimationMethod::mle.
ShapeFit fit_maximum_likelihood(const CountHistogram& h) noexcept;

}  // namespace quorvane::host

#endif
