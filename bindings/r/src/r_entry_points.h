// The package's .Call entry points (registered in registration.cpp).
#ifndef QUORVANE_R_ENTRY_POINTS_H
#define QUORVANE_R_ENTRY_POINTS_H

#define R_NO_REMAP
#include <Rinternals.h>

extern "C" {
SEXP quorvane_fit_counts(SEXP counts, SEXP group, SEXP method, SEXP order);
SEXP quorvane_score(SEXP theta, SEXP counts, SEXP group, SEXP order);
SEXP quorvane_fit_dense(SEXP counts, SEXP group, SEXP order, SEXP method, SEXP threads,
                        SEXP limit, SEXP level, SEXP row_names, SEXP column_names);
SEXP quorvane_fit_sparse(SEXP column_start, SEXP row_index, SEXP values, SEXP dim, SEXP group,
                         SEXP order, SEXP method, SEXP threads, SEXP limit, SEXP level,
                         SEXP row_names, SEXP column_names);
SEXP quorvane_level(SEXP level);
SEXP quorvane_profile(SEXP fit, SEXP level);
SEXP quorvane_profile_curve(SEXP fit, SEXP lower, SEXP upper, SEXP points);
SEXP quorvane_interrupt_probe(SEXP step, SEXP counts);
}

#endif
