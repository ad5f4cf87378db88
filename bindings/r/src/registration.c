/*
 * The package's entry points for .C: the estimator newton_Shape itself,
 * which already takes every argument by address, and score_at, a
 * by-reference wrapper of erste_Abl_func (whose scalars are passed by value,
 * which .C cannot do).
 */
#include <R.h>
#include <Rinternals.h>
#include <R_ext/Rdynload.h>
#include <R_ext/Visibility.h>

#include "quorvane.h"

/* .C hands integer vectors over as int *; the library reads int32_t. */
typedef char int_is_32_bits[sizeof(int) == sizeof(int32_t) ? 1 : -1];

/*
 * out[i] = S(theta[i]) for i < *ntheta, the score of the three groups with
 * means mu[0..2] and sizes size[0..2] over the first *total counts. One .C
 * call serves every theta the caller needs (the two points of a central
 * difference, or a whole grid).
 */
static void score_at(double *out, const int *counts, const double *theta,
                     const int *ntheta, const double *mu, const int *size,
                     const int *total) {
  for (int i = 0; i < *ntheta; ++i)
    erste_Abl_func(&out[i], (const int32_t *)counts, theta[i], mu[0], mu[1],
                   mu[2], size[0], size[1], size[2], *total);
}

static R_NativePrimitiveArgType newton_types[] = {
    INTSXP, REALSXP, REALSXP, REALSXP, INTSXP, INTSXP, INTSXP, REALSXP};
static R_NativePrimitiveArgType score_types[] = {
    REALSXP, INTSXP, REALSXP, INTSXP, REALSXP, INTSXP, INTSXP};

static const R_CMethodDef c_methods[] = {
    {"newton_Shape", (DL_FUNC)&newton_Shape, 8, newton_types},
    {"score_at", (DL_FUNC)&score_at, 7, score_types},
    {NULL, NULL, 0, NULL}};

void attribute_visible R_init_Quorvane(DllInfo *dll) {
  R_registerRoutines(dll, c_methods, NULL, NULL, NULL);
  R_useDynamicSymbols(dll, FALSE);
}
