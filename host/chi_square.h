// The chi-square distribution with one degree of freedom: its upper tail and
// its quantile, for the likelihood-ratio test and the profile interval.
//
// With X = Z^2, Z standard normal, P(X > x) = P(|Z| > sqrt(x)) =
// erfc(sqrt(x/2)), and the quantile at level L is 2 t^2 where erf(t) = L.
#ifndef QUORVANE_HOST_CHI_SQUARE_H
#define QUORVANE_HOST_CHI_SQUARE_H

namespace quorvane::host {

// P(X > x) = erfc(sqrt(x / 2)) for x >= 0: 1 at 0, 0 at +inf, NaN for NaN
// or x < 0. erfc is portable_erfc (a few ulps, the same bits everywhere);
// the roundings of x/2 and of the square root add a relative error of about
// t erfc'(t)/erfc(t) ulps, t = sqrt(x/2): 2.3 at x = 3.84, about x at large x.
double chi_square_1_upper_tail(double x) noexcept;

// The quantile q with P(X <= q) = level, for 0 < level < 1 (NaN outside).
// Method: Newton's method for t = sqrt(q/2),
//   level <= 1/2:  erf(t) = level,              from t = level*sqrt(pi)/2
//   level >  1/2:  ln erfc(t) = ln(1 - level),  from t = 1/2
// (1 - level is exact there, by Sterbenz). erf is concave and ln erfc
// concave on t > 0, so after the first step the iterates approach the root
// from one side monotonically; they stop when a step no longer moves t by
// more than 4 ulps (at most 60 steps; 5 to 8 for levels from 1/2 up, 1 to 5
// below, counted at 7254a3e). q is then as
// accurate as erf and erfc allow: a relative error e of erfc gives 0.44 e
// in q at level 0.95. Against mpmath at 0.5, 0.9, 0.95, 0.99, 1 - 1e-6,
// 1 - 2^-53 and 1e-10: within 8 ulps, as profile_likelihood_test asserts
// (3.8414588206941236 at 0.95 at 7254a3e, against 3.84145882069412447).
double chi_square_1_quantile(double level) noexcept;

}  // namespace quorvane::host

#endif
