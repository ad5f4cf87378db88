// From counts and groups to what a host reports: each group's size and mean,
// the library's estimate of theta, the dispersion 1/theta, the standard
// error of theta and the outcome in words.
#ifndef QUORVANE_CLI_GROUP_SUMMARY_H
#define QUORVANE_CLI_GROUP_SUMMARY_H

#include <array>
#include <cstdint>
#include <string>

#include "library_loader.h"

namespace quorvane::host {

// What the estimator's result means.
enum class Outcome {
    estimate,           // finite theta > 0
    no_overdispersion,  // +inf: the likelihood still rises at the top of the search
    boundary,           // 0: the likelihood rises towards theta -> 0
    no_estimate,        // NaN, negative or -inf: the iteration left the score's domain
};

Outcome classify_theta(double theta) noexcept;
// "estimate", "no-overdispersion", "boundary", "no-estimate".
const char* outcome_name(Outcome outcome) noexcept;

// The library's inputs for three groups: sizes and means, in group order.
struct GroupParameters {
    std::array<std::int32_t, 3> sizes{};
    std::array<double, 3> means{};
};

// mean = sum / n in double (both exact 64-bit integers converted once); a
// group with no observations gets mean 0, as the library allows. Sizes must
// fit in 32 bits (the readers make sure of it).
GroupParameters group_parameters(const std::array<std::int64_t, 3>& sizes,
                                 const std::array<std::int64_t, 3>& sums) noexcept;

struct ShapeFit {
    double theta = 0;       // NaN when the outcome is no_estimate
    double dispersion = 0;  // 1/theta: 0 for +inf, +inf for 0
    double se = 0;          // standard error of theta, NaN where it cannot be had
    Outcome outcome = Outcome::no_estimate;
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
ShapeFit fit_shape(const ShapeFunctions& f, const std::int32_t* counts,
                   const GroupParameters& g) noexcept;

}  // namespace quorvane::host

#endif
