// One estimate from an R vector of counts and its group labels, and the
// score at given values of theta: the R code has checked the objects'
// types; the host core checks the counts, the groups and theta, summarises
// the groups and fits.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "grouped_counts.h"
#include "option_rules.h"
#include "pending_likelihood.h"
#include "r_boundary.h"
#include "r_entry_points.h"
#include "shape_estimate.h"
#include "shape_fit.h"

namespace {

using namespace quorvane;

host::CountVector count_vector(SEXP counts) {
    host::CountVector v;
    v.n = static_cast<std::size_t>(XLENGTH(counts));
    if (TYPEOF(counts) == INTSXP) {
        v.data = INTEGER(counts);
        v.type = host::ElementType::int32;
        v.int32_min_is_missing = true;
    } else if (TYPEOF(counts) == REALSXP) {
        v.data = REAL(counts);
        v.type = host::ElementType::float64;
    } else {
        Rf_errorcall(R_NilValue, "counts must be an integer or double vector");
    }
    return v;
}

host::GroupedCounts grouped(const host::CountVector& counts, const r::Labels& labels,
                            const r::Labels& order) {
    const std::vector<std::string> fixed = r::group_order(labels, order);
    host::IndexedLabels indexed;
    if (r::indexed_labels(labels, indexed)) return host::group_counts(counts, labels.n, indexed, fixed);
    return host::group_counts(counts, labels.n, [&](std::size_t i) { return labels.at(i); }, fixed);
}

}  // namespace

// A list of class "quorvane_theta": theta, dispersion, se, outcome, the
// method ("mle" or "library"), the groups (labels, sizes, means, in the
// order used), the data as fitted (y, the counts as the library read
// them; group, each one's group 1..3), and the likelihood: log_likelihood
// (the largest, l(theta_hat)), poisson_log_likelihood (l(+inf)) and the
// test of overdispersion, lr and p_value, each made when first read.
SEXP quorvane_fit_counts(SEXP counts, SEXP group, SEXP method, SEXP order) {
    const char* method_name = r::method_text(method);
    const host::CountVector v = count_vector(counts);
    const r::Labels l = r::read_labels(group);
    const r::Labels o = r::read_order(order);
    // More counts than one estimate takes is the core's error, raised
    // before anything is stored: no room is made for them.
    const R_xlen_t n = XLENGTH(counts) <= 2147483647 ? XLENGTH(counts) : 0;
    SEXP result = PROTECT(Rf_allocVector(VECSXP, 14));
    // A plain integer vector is y as it stands: once the core has accepted
    // it, its values are the counts the library reads (NA and negatives are
    // refused), so it is shared, not copied (R copies it if either is ever
    // changed). Anything else (doubles, or integers with names or other
    // attributes) gets a new integer vector of the checked counts.
    const bool y_is_counts = TYPEOF(counts) == INTSXP && ATTRIB(counts) == R_NilValue;
    SEXP y = y_is_counts ? counts : Rf_allocVector(INTSXP, n);
    SET_VECTOR_ELT(result, 8, y);
    SEXP group_codes = Rf_allocVector(INTSXP, n);
    SET_VECTOR_ELT(result, 9, group_codes);
    SEXP sizes = Rf_allocVector(INTSXP, 3);
    SET_VECTOR_ELT(result, 6, sizes);
    SEXP means = Rf_allocVector(REALSXP, 3);
    SET_VECTOR_ELT(result, 7, means);
    SEXP likelihood = r::likelihood_source(y, group_codes);
    SET_VECTOR_ELT(result, 10, likelihood);  // kept from the collector until its vectors take its place
    double fit[3];
    host::Outcome outcome = host::Outcome::no_estimate;
    host::EstimationMethod method_used = host::EstimationMethod::mle;
    // The first observation of each group, whose label names it (a
    // factor's groups are its levels, an order's its labels).
    R_xlen_t first[3] = {-1, -1, -1};
    int* y_out = y_is_counts ? nullptr : INTEGER(y);
    int* group_out = INTEGER(group_codes);
    int* sizes_out = INTEGER(sizes);
    double* means_out = REAL(means);
    r::run_guarded([&] {
        const host::EstimationMethod m = host::estimation_method(method_name);
        const host::GroupedCounts g = grouped(v, l, o);
        const host::ShapeFit f =
            host::estimate_shape(r::linked_library, g.counts.data(), g.groups.codes.data(),
                                 g.counts.size(), {m, nullptr})
                .fit;
        method_used = m;
        if (y_out) std::copy(g.counts.begin(), g.counts.end(), y_out);
        for (R_xlen_t i = 0; i < n; ++i) {
            const int k = g.groups.codes[static_cast<std::size_t>(i)];
            group_out[i] = k + 1;
            if (first[k] < 0) first[k] = i;
        }
        for (int k = 0; k < 3; ++k) {
            sizes_out[k] = static_cast<int>(g.parameters.sizes[k]);
            means_out[k] = g.parameters.means[k];
        }
        const bool available = r::numbers_available(f);
        fit[0] = r::shown(f.theta, available);
        fit[1] = r::shown(f.dispersion, available);
        fit[2] = r::shown(f.se, available);
        outcome = f.outcome;
        r::hold_fit(likelihood, f, g.parameters);
    });
    SET_VECTOR_ELT(result, 0, Rf_ScalarReal(fit[0]));
    SET_VECTOR_ELT(result, 1, Rf_ScalarReal(fit[1]));
    SET_VECTOR_ELT(result, 2, Rf_ScalarReal(fit[2]));
    r::set_pending_likelihood(result, 10, likelihood);
    SET_VECTOR_ELT(result, 3, r::outcome_string(outcome));
    SET_VECTOR_ELT(result, 4, r::method_string(method_used));
    SEXP groups = Rf_allocVector(STRSXP, 3);
    SET_VECTOR_ELT(result, 5, groups);
    for (int k = 0; k < 3; ++k)
        SET_STRING_ELT(groups, k, o.n ? STRING_ELT(o.strings, static_cast<R_xlen_t>(o.index(k)))
                                      : STRING_ELT(l.strings, l.codes ? k : first[k]));
    r::set_fit_attributes(result);
    UNPROTECT(3);
    return result;
}

// S(theta[i]) for every theta, the score of the counts in their groups;
// each theta checked by the core's rule.
SEXP quorvane_score(SEXP theta, SEXP counts, SEXP group, SEXP order) {
    const host::CountVector v = count_vector(counts);
    const r::Labels l = r::read_labels(group);
    const r::Labels o = r::read_order(order);
    if (TYPEOF(theta) != REALSXP) Rf_errorcall(R_NilValue, "theta must be a double vector");
    const double* at = REAL(theta);
    const R_xlen_t m = XLENGTH(theta);
    SEXP score = PROTECT(Rf_allocVector(REALSXP, m));
    double* out = REAL(score);
    r::run_guarded([&] {
        for (R_xlen_t i = 0; i < m; ++i) host::checked_theta(at[i]);
        const host::GroupedCounts g = grouped(v, l, o);
        for (R_xlen_t i = 0; i < m; ++i)
            out[i] = host::score_at(r::linked_library, g.counts.data(), at[i], g.parameters);
    });
    UNPROTECT(3);
    return score;
}
