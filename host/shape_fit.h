// One estimate as every front end reports it: theta (the library's or the
// maximum-likelihood one), the dispersion 1/theta, the standard error of
// theta and the outcome.
#ifndef QUORVANE_HOST_SHAPE_FIT_H
#define QUORVANE_HOST_SHAPE_FIT_H

#include <cstdint>
#include <limits>

#include "estimation_method.h"
#include "group_summary.h"
#include "outcome.h"
#include "shape_functions.h"

namespace quorvane::host {

struct ShapeFit {
    double theta = 0;       // NaN when the outcome is no_estimate or (mle) no_information
    double dispersion = 0;  // 1/theta: 0 for +inf, +inf for 0
    double se = 0;          // standard error of theta, NaN where it cannot be had
    Outcome outcome = Outcome::no_estimate;
    EstimationMethod method = EstimationMethod::library;  // which estimate theta is
    // Where the likelihood is largest over theta in [0, +inf], which the
    // likelihood-ratio test and the profile compare against. The MLE sets
    // it: theta for an estimate, 0 for boundary, and for no-overdispersion
    // the score's root above the search range where there is one (the
    // likelihood then peaks there, a little above its Poisson limit, and LR
    // = 2[l(root) - l(+inf)] > 0), else +inf. NaN for no-information, and
    // for the library method, whose profile takes theta itself as it always
    // did.
    double likelihood_maximiser = std::numeric_limits<double>::quiet_NaN();
};

// S(theta) from the library's erste_Abl_func, over the first
// size1 + size2 + size3 counts.
double score_at(const ShapeFunctions& f, const std::int32_t* counts, double theta,
                const GroupParameters& g) noexcept;

// The standard error of theta from the observed information -S'(theta),
// with S' the central difference of the library's score over
// [theta - 1e-4*theta, theta + 1e-4*theta]:
//
//   S' ~ (S(hi) - S(lo)) / (hi - lo),   se = 1 / sqrt(-S').
//
// Step: relative 1e-4 keeps the truncation error at about (1e-4)^2 = 1e-8
// relative, while the rounding error of S (terms of size about sum(y)/theta,
// each rounded once) divided by the step stays well below that for every
// theta the estimator returns. The divisor is the difference of the two
// points as doubles, so the rounding of the step itself adds no error.
// NaN when theta is not finite and positive or the slope is not negative
// (no information: the likelihood is not curved down there).
double standard_error(const ShapeFunctions& f, const std::int32_t* counts, double theta,
                      const GroupParameters& g) noexcept;

// newton_Shape, then the outcome, the dispersion and the standard error.
// A negative or infinite result of an iteration that left the score's domain
// is not an estimate of anything and becomes NaN. Where every count is 0
// (all three means 0) the likelihood does not depend on theta; the library's
// +inf is kept, with the outcome no_information.
ShapeFit fit_shape(const ShapeFunctions& f, const std::int32_t* counts,
                   const GroupParameters& g) noexcept;

}  // namespace quorvane::host

#endif
