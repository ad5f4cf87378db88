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

// Counts up to this are summed term by term, above it by series.
constexpr std::int32_t kDirectUpTo = 32;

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
// of at most num_error (0 for an exact num): within 8 u + 2.5 num_error of
// itself for every x, also where num/den overflows.
BoundedValue log1p_ratio(double num, double den, double num_error) noexcept;

// ln(1 + t) - t + t^2/2 = t^3/3 - t^4/4 + ... >= 0 for t >= 0 carrying a
// relative error of at most t_error: within 4 t_error + 21 u of itself
// for t < 1, and a few times that for t >= 1.
BoundedValue cubic_log_remainder(double t, double t_error) noexcept;

// The sums term by term, j ascending, continued from one count to the
// next: a histogram's counts up to 32, taken in ascending order, cost as
// many divisions as the largest of them, and each value has the bits it
// would have alone. Terms (u = 2^-53; each sum adds n - 1 roundings of
// positive terms, each within `units` u of itself with the final scaling):
//   DigammaTerms        1/(theta + j)                        (n + 2) u
//   TrigammaTerms       (1/(theta + j))^2                    (n + 5) u
//   DigammaExcessTerms  j^2/(theta + j), / theta^2           (n + 3) u
//   TrigammaExcessTerms j^2 w/(theta + j), / theta^3,        (n + 7) u
//                       w = 2 + theta/(theta + j) = (3 theta + 2j)/(theta + j)
// (1/x: the sum theta + j and the division; j^2 is exact; w is within 2u,
// the quotient carrying at most half of it; the final divisions one each.)
struct DigammaTerms {
    static constexpr std::int32_t first = 0;
    static constexpr int units = 2;
    static double term(double theta, std::int32_t j) noexcept { return 1.0 / (theta + j); }
    static double finish(double sum, double) noexcept { return sum; }
};

struct TrigammaTerms {
    static constexpr std::int32_t first = 0;
    static constexpr int units = 5;
    static double term(double theta, std::int32_t j) noexcept {
        const double r = 1.0 / (theta + j);
        return r * r;
    }
    static double finish(double sum, double) noexcept { return sum; }
};

struct DigammaExcessTerms {
    static constexpr std::int32_t first = 1;
    static constexpr int units = 3;
    static double term(double theta, std::int32_t j) noexcept {
        return (static_cast<double>(j) * j) / (theta + j);
    }
    static double finish(double sum, double theta) noexcept { return sum / theta / theta; }
};

struct TrigammaExcessTerms {
    static constexpr std::int32_t first = 1;
    static constexpr int units = 7;
    static double term(double theta, std::int32_t j) noexcept {
        const double a = theta + j;
        return ((static_cast<double>(j) * j) * (2.0 + theta / a)) / a;
    }
    static double finish(double sum, double theta) noexcept { return sum / theta / theta / theta; }
};

template <class Terms>
class RunningSum {
public:
    explicit RunningSum(double theta) noexcept : theta_(theta) {}

    // The sum over first <= j < n (n <= kDirectUpTo; a count below the last
    // one starts the sum again).
    BoundedValue up_to(std::int32_t n) noexcept {
        if (n < next_) {
            next_ = Terms::first;
            sum_ = 0.0;
        }
        for (; next_ < n; ++next_) sum_ += Terms::term(theta_, next_);
        const double value = Terms::finish(sum_, theta_);
        return {value, (n + Terms::units) * 0x1p-53 * value};
    }

private:
    double theta_;
    double sum_ = 0.0;
    std::int32_t next_ = Terms::first;
};

}  // namespace quorvane::host

#endif
