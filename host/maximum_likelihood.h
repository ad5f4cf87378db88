// The maximum-likelihood estimate of theta from the accurate score
// (score_and_curvature.h), with the standard error from the analytic
// curvature at the estimate and the outcome by the library's rule applied to
// the accurate score: estimate exactly when the score's first sign change in
// the library's search lies below 488281.25, no-overdispersion when the
// likelihood still rises there, boundary when it rises towards theta -> 0,
// and no-information where the data say nothing about dispersion (every
// count 0, or no group with two observations: no residual degrees of
// freedom). The method, its stopping rule and its cost are in
// maximum_likelihood.cpp.
#ifndef QUORVANE_HOST_MAXIMUM_LIKELIHOOD_H
#define QUORVANE_HOST_MAXIMUM_LIKELIHOOD_H

#include "count_histogram.h"
#include "shape_fit.h"

namespace quorvane::host {

// fit.method is EstimationMethod::mle. For each outcome:
//   estimate           theta the root (to a few ulps, or to where the
//                      score's error bound leaves it), dispersion 1/theta,
//                      se = 1/sqrt(-S'(theta)) (NaN if S' >= 0 there);
//                      likelihood_maximiser = theta.
//   no-overdispersion  theta +inf, dispersion 0, se NaN; likelihood_maximiser
//                      the score's root beyond 488281.25 (up to 0.01 * 5^40,
//                      about 9.1e25) where there is one, else +inf.
//   boundary           theta 0, dispersion +inf, se NaN; likelihood_maximiser 0.
//   no-information     theta, dispersion, se and likelihood_maximiser NaN.
//   no-estimate        everything NaN (a score that is not a number: not met
//                      with a consistent histogram).
// Same bits on every platform: nothing from libm but sqrt.
ShapeFit fit_maximum_likelihood(const CountHistogram& h) noexcept;

}  // namespace quorvane::host

#endif
