// The score S(theta) of the three-group negative-binomial likelihood, with
// each group's mean at its sample mean Y_k / N_k (exact, not rounded), and
// its derivative S'(theta), for the maximum-likelihood fit:
//
//   S(theta)  = sum_i [psi(y_i + theta) - psi(theta)] + sum_k N_k ln(theta / (theta + mu_k))
//   S'(theta) = sum_i [psi'(y_i + theta) - psi'(theta)] + sum_k N_k mu_k / (theta (theta + mu_k))
//
// evaluated accurately relative to their own size, for every theta > 0 and
// every count up to 2147483647, in time that grows with the number of
// distinct counts only. Nothing from libm but sqrt: the same bits on every
// platform.
#ifndef QUORVANE_HOST_SCORE_AND_CURVATURE_H
#define QUORVANE_HOST_SCORE_AND_CURVATURE_H

#include "count_histogram.h"

namespace quorvane::host {

// A value with a bound on its error: |value - exact| <= error_bound.
struct BoundedValue {
    double value = 0;
    double error_bound = 0;
};

// S(theta) for theta > 0 (NaN for theta <= 0 or NaN; 0 at +inf).
BoundedValue score(const CountHistogram& h, double theta) noexcept;

// S'(theta) for theta > 0 (NaN for theta <= 0 or NaN).
BoundedValue curvature(const CountHistogram& h, double theta) noexcept;

}  // namespace quorvane::host

#endif
