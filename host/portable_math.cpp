#include "portable_math.h"

#include <cmath>
#include <limits>

#include "natural_log.h"

namespace quorvane::host {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kTwoOverSqrtPi = 1.1283791670955125739;  // 2/sqrt(pi)
constexpr double kOneOverSqrtPi = 0.56418958354775628695;

// e^(-x^2) for x >= 0 without the error of rounding x^2 (which would cost
// x^2 ulps at large x): x = h + l with h of 26 bits (Veltkamp's split),
// x^2 = h^2 + (2 h l + l^2) with h^2 exact, e^-x^2 = e^-h^2 * e^-(2hl + l^2).
double exp_minus_square(double x) noexcept {
    const double c = 134217729.0 * x;  // 2^27 + 1
    const double h = c - (c - x);
    const double l = x - h;
    return portable_exp(-(h * h)) * portable_exp(-(2.0 * h * l + l * l));
}

}  // namespace

double portable_log(double x) noexcept { return quorvane::natural_log(x); }

// The logarithm's three-argument form pairs two arguments on the same side
// of the interval near 1 and takes the third alone; with 1 as the third
// (the near side, and the scalar function's quickest case: log 1 = +0
// returned once the table index is read), two arguments above 1 + 2^-8 or
// below 1 - 2^-9 share the pass.
LogPair portable_log_pair(double x0, double x1) noexcept {
    const LogTriple l = quorvane::natural_log_triple(x0, x1, 1.0);
    return {l.first, l.second};
}

// Goldberg's form: u = 1 + x rounded, then ln(u) * x / (u - 1), which
// corrects the rounding of u to first order; with a correctly rounded log
// the error is within 3 ulps for every x > -1 (and exact, x, where u = 1).
double portable_log1p(double x) noexcept {
    if (std::isinf(x) && x > 0) return kInf;
    const double u = 1.0 + x;
    if (u == 1.0) return x;
    return quorvane::natural_log(u) * (x / (u - 1.0));
}

// Cody and Waite's reduction x = k ln2 + r, |r| <= ln2/2, with ln2 split
// so that k * ln2_hi is exact for |k| < 2^11 (ln2_hi has 32 bits), then
// e^r by its Taylor series to r^13 in Horner form (the remainder
// r^14/14! < 4.2e-18, and 13 roundings of terms below 1 cost about 1 ulp),
// and ldexp by k (exact but where the result is subnormal).
double portable_exp(double x) noexcept {
    if (std::isnan(x)) return x;
    if (x > 709.782712893384) return kInf;
    if (x < -745.1332191019412) return 0.0;
    constexpr double kLn2Hi = 6.93147180369123816490e-01;  // 0x3fe62e42fee00000
    constexpr double kLn2Lo = 1.90821492927058770002e-10;
    constexpr double kInvLn2 = 1.44269504088896338700e+00;
    const double k = std::floor(x * kInvLn2 + 0.5);
    const double r = (x - k * kLn2Hi) - k * kLn2Lo;
    double p = 1.0 / 6227020800.0;  // 1/13!
    constexpr double kInverseFactorials[] = {
        1.0 / 479001600.0, 1.0 / 39916800.0, 1.0 / 3628800.0, 1.0 / 362880.0,
        1.0 / 40320.0,     1.0 / 5040.0,     1.0 / 720.0,     1.0 / 120.0,
        1.0 / 24.0,        1.0 / 6.0,        0.5,             1.0,
        1.0};
    for (const double c : kInverseFactorials) p = p * r + c;
    return std::ldexp(p, static_cast<int>(k));
}

// erf x = (2/sqrt(pi)) e^(-x^2) sum_n 2^n x^(2n+1) / (1 3 5 ... (2n+1)):
// every term positive, so for x < 1/2 (where it is used; at most 20 terms)
// the sum has a few ulps of rounding error, and e^(-x^2) two more.
double erf_series(double x) noexcept {
    const double x2 = x * x;
    double term = x, sum = x;
    for (double n = 1.0; n < 500.0; n += 1.0) {
        term *= 2.0 * x2 / (2.0 * n + 1.0);
        const double next = sum + term;
        if (next == sum) break;
        sum = next;
    }
    return kTwoOverSqrtPi * exp_minus_square(x) * sum;
}

// erfc x = e^(-x^2) / (sqrt(pi) F), F = x + (1/2)/(x + 1/(x + (3/2)/(x + ...))),
// Laplace's continued fraction for x >= 1/2, evaluated from the bottom up
// from depth N = 40 + 200/x^2 (840 at x = 1/2, 240 at 1, 90 at 2, 48 at 5:
// beyond where its convergents agree to 1e-16, which takes 730, 190, 57 and
// 18). From the bottom each step's rounding is damped by the ones above it,
// so F keeps a few ulps however deep it starts, where a top-down (Lentz)
// evaluation compounds one rounding a step.
double erfc_continued_fraction(double x) noexcept {
    const double depth = std::ceil(40.0 + 200.0 / (x * x));
    double f = x;
    for (double n = depth; n >= 1.0; n -= 1.0) f = x + 0.5 * n / f;
    return kOneOverSqrtPi * exp_minus_square(x) / f;
}

// Each from the form that has no cancellation: 1 - erfc x above 1/2 (erf
// is above 0.52 there) and 1 - erf x below (erfc is above 0.47).
double portable_erf(double x) noexcept {
    if (!(x >= 0.0)) return kNaN;
    if (x < 0.5) return erf_series(x);
    if (x == kInf) return 1.0;
    return 1.0 - erfc_continued_fraction(x);
}

double portable_erfc(double x) noexcept {
    if (!(x >= 0.0)) return kNaN;
    if (x < 0.5) return 1.0 - erf_series(x);
    if (x > 27.3) return 0.0;  // below the least subnormal
    return erfc_continued_fraction(x);
}

}  // namespace quorvane::host
