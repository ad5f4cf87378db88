// Differences of the digamma and trigamma functions at theta and theta + n
// for an integer count n, in O(1) for any count up to 2147483647, each with
// a bound on its error; and the two logarithmic remainders the score needs.
// Nothing from libm but what portable_math.h gives: the same bits on every
// platform.
//
// Every value below is >= 0 and every error bound is absolute (a bound on
// |value - exact|, not an estimate), derived in digamma_differences.cpp.
// u = 2^-53 below.
#ifndef QUORVANE_HOST_DIGAMMA_DIFFERENCES_H
#define QUORVANE_HOST_DIGAMMA_DIFFERENCES_H

#include <cstdint>

#include "bounded_value.h"

namespace quorvane::host {

// Below this theta the excess functions are not defined here (the score
// reads its leading coefficients out only where theta is this large).
constexpr double kExcessFrom = 12.0;

// psi(theta + n) - psi(theta) = sum_{j<n} 1/(theta + j), theta > 0, n >= 0.
// Relative error below about 10 u + n u for n <= 32, 10 u above.
BoundedValue digamma_difference(std::int32_t n, double theta) noexcept;

// psi'(theta) - psi'(theta + n) = sum_{j<n} 1/(theta + j)^2, theta > 0.
BoundedValue trigamma_difference(std::int32_t n, double theta) noexcept;

// The digamma difference less its first two terms at large theta,
//   U = D - n/theta + n(n-1)/(2 theta^2) = sum_{j<n} j^2 / (theta^2 (theta + j)),
// for theta >= kExcessFrom: about n^3/(3 theta^3) where n << theta.
BoundedValue digamma_excess(std::int32_t n, double theta) noexcept;

// The same for the trigamma difference E,
//   V = E - n/theta^2 + n(n-1)/theta^3 = sum_{j<n} j^2 (3 theta + 2 j) / (theta^3 (theta + j)^2),
// for theta >= kExcessFrom: about n^3/theta^4 where n << theta.
BoundedValue trigamma_excess(std::int32_t n, double theta) noexcept;

// ln(1 + x) for x = num/den >= 0 (den > 0), num carrying a relative error
// of at most num_error (0 for an exact num): within 7 u + 1.1 num_error of
// itself for every x, also where num/den overflows.
BoundedValue log1p_ratio(double num, double den, double num_error) noexcept;

// ln(1 + t) - t + t^2/2 = t^3/3 - t^4/4 + ... >= 0 for t >= 0 carrying a
// relative error of at most t_error: within 4 t_error + 21 u of itself
// for t < 1, and a few times that for t >= 1.
BoundedValue cubic_log_remainder(double t, double t_error) noexcept;

}  // namespace quorvane::host

#endif
