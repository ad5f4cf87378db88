// The likelihood behind one estimate, from the host core: the
// log-likelihood, the profile-likelihood interval, the likelihood-ratio test
// of overdispersion and points of the profile deviance, for a fit made by
// quorvane_fit_counts (its counts y and their groups, group sizes and
// means, theta, outcome and method): the library's estimate is profiled on
// the counts, the maximum-likelihood one on their histogram, as each was
// made (the MLE's fit is made again from the histogram, in full: its
// profile needs where the likelihood peaks, which the R object does not
// hold, and the fit is deterministic, so the bits are the estimate's).
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "maximum_likelihood.h"
#include "profile_likelihood.h"
#include "r_boundary.h"
#include "r_entry_points.h"

namespace {

using namespace quorvane;

// A fit's data as the core reads them, pointers into the R object: the
// counts with their groups, the groups' sizes and means, and the estimate.
struct FitData {
    const std::int32_t* counts = nullptr;
    const int* group = nullptr;  // 1, 2 or 3 for each count
    std::size_t n = 0;
    host::GroupParameters groups;
    host::ShapeFit fit;

    // The histogram the maximum-likelihood fit was made from. C++ work.
    host::CountHistogram histogram() const {
        std::vector<std::uint8_t> codes(n);
        for (std::size_t i = 0; i < n; ++i) {
            if (group[i] < 1 || group[i] > 3 || counts[i] < 0)
                throw std::invalid_argument("not a fit made by theta_ml(): its y or group was "
                                            "changed");
            codes[i] = static_cast<std::uint8_t>(group[i] - 1);
        }
        return host::histogram_of(counts, codes.data(), n);
    }
};

SEXP element(SEXP fit, const char* name) {
    SEXP names = Rf_getAttrib(fit, R_NamesSymbol);
    if (TYPEOF(fit) == VECSXP && TYPEOF(names) == STRSXP)
        for (R_xlen_t k = 0; k < XLENGTH(fit); ++k)
            if (std::strcmp(CHAR(STRING_ELT(names, k)), name) == 0) return VECTOR_ELT(fit, k);
    return R_NilValue;
}

// The parts of a "quorvane_theta" object the core needs, checked, since
// nothing stops a user from editing them: counts as many as the sizes add
// up to, each with its group, three sizes and means, a theta, one of the
// outcome names and the method.
FitData read_fit(SEXP object) {
    SEXP y = element(object, "y"), group = element(object, "group"),
         sizes = element(object, "sizes"), means = element(object, "means"),
         theta = element(object, "theta"), se = element(object, "se"),
         outcome = element(object, "outcome"), method = element(object, "method");
    if (TYPEOF(y) != INTSXP || TYPEOF(group) != INTSXP || XLENGTH(group) != XLENGTH(y) ||
        TYPEOF(sizes) != INTSXP || XLENGTH(sizes) != 3 ||
        TYPEOF(means) != REALSXP || XLENGTH(means) != 3 || TYPEOF(theta) != REALSXP ||
        XLENGTH(theta) != 1 || TYPEOF(se) != REALSXP || XLENGTH(se) != 1 ||
        TYPEOF(outcome) != STRSXP || XLENGTH(outcome) != 1 || TYPEOF(method) != STRSXP ||
        XLENGTH(method) != 1)
        Rf_errorcall(R_NilValue, "not a fit made by theta_ml(): its y, group, sizes, means, "
                                 "theta, se, outcome or method is missing or of the wrong kind");
    FitData d;
    long long total = 0;
    for (int k = 0; k < 3; ++k) {
        const int n = INTEGER(sizes)[k];
        if (n == NA_INTEGER || n < 0) total = -1;
        if (total >= 0) total += n;
        d.groups.sizes[k] = n;
        d.groups.means[k] = REAL(means)[k];
    }
    if (total != static_cast<long long>(XLENGTH(y)))
        Rf_errorcall(R_NilValue, "not a fit made by theta_ml(): its sizes do not add up to its "
                                 "number of counts");
    d.counts = INTEGER(y);
    d.group = INTEGER(group);
    d.n = static_cast<std::size_t>(XLENGTH(y));
    d.fit.theta = REAL(theta)[0];
    d.fit.dispersion = 1.0 / d.fit.theta;
    // The search for the interval's ends starts from the Wald width, so the
    // standard error is part of what fixes their last bits.
    d.fit.se = REAL(se)[0];
    const char* name = CHAR(STRING_ELT(outcome, 0));
    bool known = false;
    for (host::Outcome o : {host::Outcome::estimate, host::Outcome::no_overdispersion,
                            host::Outcome::boundary, host::Outcome::no_estimate,
                            host::Outcome::no_information})
        if (std::strcmp(name, host::outcome_name(o)) == 0) {
            d.fit.outcome = o;
            known = true;
        }
    if (!known) Rf_errorcall(R_NilValue, "not a fit made by theta_ml(): unknown outcome '%s'", name);
    const char* method_name = CHAR(STRING_ELT(method, 0));
    if (std::strcmp(method_name, "mle") == 0)
        d.fit.method = host::EstimationMethod::mle;
    else if (std::strcmp(method_name, "library") == 0)
        d.fit.method = host::EstimationMethod::library;
    else
        Rf_errorcall(R_NilValue, "not a fit made by theta_ml(): unknown method '%s'", method_name);
    return d;
}

SEXP named_reals(const char* const* names, const double* values, int n) {
    SEXP out = PROTECT(Rf_allocVector(REALSXP, n));
    SEXP out_names = PROTECT(Rf_allocVector(STRSXP, n));
    for (int k = 0; k < n; ++k) {
        REAL(out)[k] = values[k];
        SET_STRING_ELT(out_names, k, Rf_mkChar(names[k]));
    }
    Rf_setAttrib(out, R_NamesSymbol, out_names);
    UNPROTECT(2);
    return out;
}

}  // namespace

// c(log_likelihood, poisson_log_likelihood, lr, p_value, level, cut, lower,
// upper) at the confidence level `level`.
SEXP quorvane_profile(SEXP fit, SEXP level) {
    const FitData d = read_fit(fit);
    const double at = Rf_asReal(level);
    double values[8];
    r::run_guarded([&] {
        const host::ProfileLevel checked = host::profile_level(at);
        host::ProfileSummary s;
        if (d.fit.method == host::EstimationMethod::mle) {
            const host::CountHistogram h = d.histogram();
            s = host::profile_summary(h, host::fit_maximum_likelihood(h), checked);
        } else {
            s = host::profile_summary(d.counts, d.groups, d.fit, checked);
        }
        const double v[8] = {s.log_likelihood, s.poisson_log_likelihood, s.test.lr,
                             s.test.p_value, s.level.level, s.level.cut, s.interval.lower,
                             s.interval.upper};
        std::memcpy(values, v, sizeof v);
    });
    const char* names[] = {"log_likelihood", "poisson_log_likelihood", "lr", "p_value",
                           "level", "cut", "lower", "upper"};
    return named_reals(names, values, 8);
}

// c(level, cut): a confidence level checked by the core, with its
// chi-square cut (whose square root is the normal quantile of a Wald
// interval at that level).
SEXP quorvane_level(SEXP level) {
    const double at = Rf_asReal(level);
    double values[2];
    r::run_guarded([&] {
        const host::ProfileLevel l = host::profile_level(at);
        values[0] = l.level;
        values[1] = l.cut;
    });
    const char* names[] = {"level", "cut"};
    return named_reals(names, values, 2);
}

// The profile deviance at `points` values of theta spread evenly in
// ln theta over the core's plotting range for the interval [lower, upper]:
// list(theta, deviance); both empty where there is no range.
SEXP quorvane_profile_curve(SEXP fit, SEXP lower, SEXP upper, SEXP points) {
    const FitData d = read_fit(fit);
    const host::ProfileInterval interval{Rf_asReal(lower), Rf_asReal(upper)};
    const int n_points = Rf_asInteger(points);
    if (n_points == NA_INTEGER || n_points < 2)
        Rf_errorcall(R_NilValue, "points: expected a whole number of at least 2");
    const host::ProfileRange range = host::profile_plot_range(d.fit, interval);
    const R_xlen_t n = range.theta_min > 0 ? n_points : 0;  // NaN: no range
    SEXP at = PROTECT(Rf_allocVector(REALSXP, n));
    SEXP deviance = PROTECT(Rf_allocVector(REALSXP, n));
    double* at_out = REAL(at);
    double* deviance_out = REAL(deviance);
    r::run_guarded([&] {
        if (n == 0) return;
        const std::size_t k_points = static_cast<std::size_t>(n);
        std::vector<host::ProfilePoint> curve;
        if (d.fit.method == host::EstimationMethod::mle) {
            const host::CountHistogram h = d.histogram();
            curve = host::profile_curve(h, host::fit_maximum_likelihood(h), range, k_points);
        } else {
            curve = host::profile_curve(d.counts, d.groups, d.fit, range, k_points);
        }
        for (std::size_t k = 0; k < curve.size(); ++k) {
            at_out[k] = curve[k].theta;
            deviance_out[k] = curve[k].deviance;
        }
    });
    SEXP list = PROTECT(Rf_allocVector(VECSXP, 2));
    SET_VECTOR_ELT(list, 0, at);
    SET_VECTOR_ELT(list, 1, deviance);
    SEXP names = PROTECT(Rf_allocVector(STRSXP, 2));
    SET_STRING_ELT(names, 0, Rf_mkChar("theta"));
    SET_STRING_ELT(names, 1, Rf_mkChar("deviance"));
    Rf_setAttrib(list, R_NamesSymbol, names);
    UNPROTECT(4);
    return list;
}
