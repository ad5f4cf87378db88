// exp, log1p, erf and erfc from +, -, *, / and the library's correctly
// rounded logarithm only, so that the likelihood routines built on them give
// the same bits on every IEEE 754 platform (glibc, MinGW's msvcrt, macOS),
// as the library's own score does. The bounds below are the largest errors
// measured against 40-digit mpmath on 3,000 arguments each over the ranges
// the likelihood uses (at 45bfde1; the same bits since, on every machine);
// the method of each is in portable_math.cpp.
#ifndef QUORVANE_HOST_PORTABLE_MATH_H
#define QUORVANE_HOST_PORTABLE_MATH_H

namespace quorvane::host {

// ln x, correctly rounded (the library's natural_log).
double portable_log(double x) noexcept;
// portable_log of two arguments, the same bits as two calls: both in one
// packed pass of the logarithm's fast stage where they lie on the same side
// of 1 (0.68 times the cost of two calls: 8.2 against 12.1 ns for a pair
// above 1, AMD EPYC Zen 3, at d277bda).
struct LogPair {
    double first, second;
};
LogPair portable_log_pair(double x0, double x1) noexcept;
// ln(1 + x) for x >= -1: 1.8 ulps.
double portable_log1p(double x) noexcept;
// e^x: 1.04 ulps (0 below -745.2, +inf above 709.79, NaN for NaN).
double portable_exp(double x) noexcept;
// erf x and erfc x for x >= 0 (NaN below): 4.5 and 3.4 ulps, erfc down to
// its underflow near x = 27.3.
double portable_erf(double x) noexcept;
double portable_erfc(double x) noexcept;

}  // namespace quorvane::host

#endif
