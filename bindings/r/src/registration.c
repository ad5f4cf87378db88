/*
 * The package's entry points for .C: the estimator newton_Shape itself,
 * which already takes every argument by address, and score_at, a
 * by-reference wrapper of erste_Abl_func (whose scalars are passed by value,
 * which .C cannot do).
 */
#include <string.h>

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

/*
 * The order (1-based) of three distinct strings by the bytes of their UTF-8
 * forms, as strcmp compares them: the same order on every machine and in
 * every locale, and the code-point order that Python's sorted() gives.
 * sort(method = "radix") gives it too, at ten times the cost for three.
 */
static SEXP byte_order3(SEXP labels) {
  const char *s[3];
  for (int i = 0; i < 3; ++i) s[i] = translateCharUTF8(STRING_ELT(labels, i));
  int o[3] = {0, 1, 2}, t;
  if (strcmp(s[o[1]], s[o[0]]) < 0) { t = o[0]; o[0] = o[1]; o[1] = t; }
  if (strcmp(s[o[2]], s[o[1]]) < 0) { t = o[1]; o[1] = o[2]; o[2] = t; }
  if (strcmp(s[o[1]], s[o[0]]) < 0) { t = o[0]; o[0] = o[1]; o[1] = t; }
  SEXP order = PROTECT(allocVector(INTSXP, 3));
  for (int i = 0; i < 3; ++i) INTEGER(order)[i] = o[i] + 1;
  UNPROTECT(1);
  return order;
}

static R_NativePrimitiveArgType newton_types[] = {
    INTSXP, REALSXP, REALSXP, REALSXP, INTSXP, INTSXP, INTSXP, REALSXP};
static R_NativePrimitiveArgType score_types[] = {
    REALSXP, INTSXP, REALSXP, INTSXP, REALSXP, INTSXP, INTSXP};

static const R_CMethodDef c_methods[] = {
    {"newton_Shape", (DL_FUNC)&newton_Shape, 8, newton_types},
    {"score_at", (DL_FUNC)&score_at, 7, score_types},
    {NULL, NULL, 0, NULL}};

static const R_CallMethodDef call_methods[] = {
    {"byte_order3", (DL_FUNC)&byte_order3, 1},
    {NULL, NULL, 0}};

void attribute_visible R_init_Quorvane(DllInfo *dll) {
  R_registerRoutines(dll, c_methods, call_methods, NULL, NULL);
  R_useDynamicSymbols(dll, FALSE);
}
