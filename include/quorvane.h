/*
 * quorvane.h -- maximum-likelihood estimation of the common negative-binomial
 * shape parameter theta (the "size"; dispersion = 1/theta) for count data from
 * three groups.
 *
 * The library is two plain C functions. It validates nothing, reports nothing,
 * allocates nothing and keeps no state: every call is independent and both
 * functions are reentrant, so any number of threads may call them at once as
 * long as each call has its own output location. All arithmetic is IEEE 754
 * double precision in a fixed operation order, and the logarithm is the
 * library's own, correctly rounded (the C library's log rounds differently
 * from one platform, and even one CPU, to the next), so results are the same
 * bits on every platform the library is built for.
 */
#ifndef QUORVANE_H
#define QUORVANE_H

#include <stdint.h>

#define QUORVANE_VERSION_MAJOR 1
#define QUORVANE_VERSION_MINOR 0
#define QUORVANE_VERSION_PATCH 0
#define QUORVANE_VERSION_STRING "1.0.0"

/*
 * QUORVANE_EXPORT marks the two public functions. Building the DLL defines
 * QUORVANE_BUILDING (dllexport); Windows consumers get dllimport; a consumer
 * that links a static copy defines QUORVANE_STATIC. Elsewhere the library is
 * built with hidden visibility and only these two symbols are default.
 */
#if defined(_WIN32) || defined(__CYGWIN__)
#  if defined(QUORVANE_STATIC)
#    define QUORVANE_EXPORT
#  elif defined(QUORVANE_BUILDING)
#    define QUORVANE_EXPORT __declspec(dllexport)
#  else
#    define QUORVANE_EXPORT __declspec(dllimport)
#  endif
#elif defined(__GNUC__) || defined(__clang__)
#  define QUORVANE_EXPORT __attribute__((visibility("default")))
#else
#  define QUORVANE_EXPORT
#endif

/* The C calling convention, spelled out on Windows so that a consumer built
 * with another default (e.g. MSVC /Gz) still calls the functions correctly. */
#if defined(_WIN32) || defined(__CYGWIN__)
#  define QUORVANE_CALL __cdecl
#else
#  define QUORVANE_CALL
#endif

#ifdef __cplusplus
#  define QUORVANE_NOEXCEPT noexcept
extern "C" {
#else
#  define QUORVANE_NOEXCEPT
#endif

/*
 * erste_Abl_func -- the score S(theta): the derivative with respect to theta
 * of the three-group negative-binomial log-likelihood, in the form that holds
 * when mu1, mu2, mu3 are the group means of the counts:
 *
 *   S = ((N1*L1 + D) + N2*L2) + N3*L3,   Lk = log(theta / (theta + muk)),
 *                                        (log correctly rounded)
 *   D = sum over the first `total` counts y of sum_{j=0}^{y-1} 1/(theta + j),
 *
 * D being psi(y + theta) - psi(theta) summed term by term, in array order.
 * Counts <= 0 add nothing; total <= 0 reads no count. The cost is one
 * division per unit of count plus three logarithms.
 *
 * Nothing is validated. The value stored in *out may be finite, +inf or -inf
 * (theta = 0: 1/0 and log 0), or NaN (theta/(theta + muk) < 0, inf - inf, or
 * a group of size 0 whose logarithm is not finite, since 0 * inf is NaN).
 */
QUORVANE_EXPORT void QUORVANE_CALL erste_Abl_func(double *out, const int32_t *counts,
                                    double theta, double mu1, double mu2,
                                    double mu3, int32_t size1, int32_t size2,
                                    int32_t size3,
                                    int32_t total) QUORVANE_NOEXCEPT;

/*
 * newton_Shape -- the maximum-likelihood estimate of theta, the root of
 * erste_Abl_func, every argument passed by address. counts must hold at
 * least size1 + size2 + size3 entries (summed with 32-bit wrap-around).
 *
 * Start search from S(0.01): downwards by repeated division by 10 while the
 * score is negative, or upwards through 0.05, 0.25, ..., 488281.25 (factors
 * of 5) until S changes from > 0 to < 0; then at most 500 Newton steps
 * theta -= S/S' with the exact curvature S', stopping when |S| < 1e-6.
 *
 * What *result can hold (nothing is validated or reported otherwise):
 *  - a finite positive estimate;
 *  - +inf: the upward scan saw no sign change up to 488281.25, the
 *    likelihood still rises there (the data show no overdispersion);
 *  - 0.0: the score is negative at every theta down to the smallest positive
 *    double, so the likelihood rises towards the boundary theta -> 0. The
 *    downward search stops once the repeated quotient theta/10 has become 0
 *    (after a little over 320 divisions) and reports that boundary value, as
 *    established tools report an estimate truncated at zero. Without this
 *    bound the search would never return;
 *  - NaN, an infinity or a negative value, when the unguarded Newton
 *    iteration leaves the region where the score is defined (for instance a
 *    curvature of 0).
 * Exactly one value is stored, at the end; the inputs are never written.
 */
QUORVANE_EXPORT void QUORVANE_CALL newton_Shape(const int32_t *counts, const double *mu1,
                                  const double *mu2, const double *mu3,
                                  const int32_t *size1, const int32_t *size2,
                                  const int32_t *size3,
                                  double *result) QUORVANE_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* QUORVANE_H */
