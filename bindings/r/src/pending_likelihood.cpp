// The fit's likelihood numbers as ALTREP doubles (see the header).
//
// The four vectors share one source in data1: a list of the raw vector that
// holds a Held (the fit, the group means and, once made, the four values),
// the fit's y and its group. data2 is the vector's index 0..3 until R asks
// for a data pointer, when it becomes an ordinary length-one double holding
// the value. Elt, which R may call where it must not allocate, reads the
// shared values and allocates nothing in R; the values are made once, by
// whichever vector is read first.
#include "pending_likelihood.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "count_histogram.h"
#include "profile_likelihood.h"
#include "r_boundary.h"

#include <R_ext/Altrep.h>

namespace quorvane::r {
namespace {

struct Held {
    host::ShapeFit fit;
    host::GroupParameters parameters;
    int made = 0;
    double values[4] = {0, 0, 0, 0};
};
static_assert(std::is_trivially_copyable_v<Held>, "Held is copied as bytes into R's memory");

enum SourcePart : R_xlen_t { kHeld, kCounts, kGroup, kParts };

R_altrep_class_t pending_class;
SEXP index_objects = R_NilValue;  // 0L, 1L, 2L, 3L, made once and shared by every fit

Held read_held(SEXP source) {
    Held h;
    std::memcpy(&h, RAW(VECTOR_ELT(source, kHeld)), sizeof h);
    return h;
}

void write_held(SEXP source, const Held& h) { std::memcpy(RAW(VECTOR_ELT(source, kHeld)), &h, sizeof h); }

// The fit's y as the core reads it: its data where R has them in place,
// else (an ALTREP integer vector not yet expanded) a copy read element by
// element, so that nothing is allocated in R.
std::vector<std::int32_t> copy_if_needed(SEXP y, const std::int32_t*& counts) {
    std::vector<std::int32_t> copy;
    if (const void* data = DATAPTR_OR_NULL(y)) {
        counts = static_cast<const std::int32_t*>(data);
        return copy;
    }
    copy.resize(static_cast<std::size_t>(XLENGTH(y)));
    for (R_xlen_t i = 0; i < XLENGTH(y); ++i) copy[static_cast<std::size_t>(i)] = INTEGER_ELT(y, i);
    counts = copy.data();
    return copy;
}

// The numbers of the full profile summary without the interval, from the
// data as the fit read them: the MLE's from the counts' histogram, the
// library's from the counts in their array forms.
void make_values(SEXP source, Held& h) {
    SEXP y = VECTOR_ELT(source, kCounts), group = VECTOR_ELT(source, kGroup);
    const std::size_t n = static_cast<std::size_t>(XLENGTH(y));
    const std::int32_t* counts = nullptr;
    const std::vector<std::int32_t> copy = copy_if_needed(y, counts);
    host::ProfileSummary p;
    if (h.fit.method == host::EstimationMethod::mle) {
        std::vector<std::uint8_t> codes(n);
        const int* g = INTEGER(group);
        for (std::size_t i = 0; i < n; ++i) codes[i] = static_cast<std::uint8_t>(g[i] - 1);
        p = host::likelihood_summary(host::histogram_of(counts, codes.data(), n), h.fit);
    } else {
        p.poisson_log_likelihood = host::poisson_log_likelihood(counts, h.parameters);
        p.log_likelihood = host::log_likelihood(counts, h.parameters, h.fit.theta);
        p.test = host::overdispersion_test(counts, h.parameters, h.fit);
    }
    const bool available = numbers_available(h.fit);
    h.values[0] = shown(p.log_likelihood, available);
    h.values[1] = p.poisson_log_likelihood;
    h.values[2] = shown(p.test.lr, available);
    h.values[3] = shown(p.test.p_value, available);
}

double value_of(SEXP x) {
    SEXP data2 = R_altrep_data2(x);
    if (TYPEOF(data2) == REALSXP) return REAL(data2)[0];
    SEXP source = R_altrep_data1(x);
    Held h = read_held(source);
    if (!h.made) {
        // Nothing here throws but an allocation of the copies above, and an
        // exception must not unwind into R: the numbers are then NaN.
        try {
            make_values(source, h);
        } catch (...) {
            for (double& v : h.values) v = std::numeric_limits<double>::quiet_NaN();
        }
        h.made = 1;
        write_held(source, h);
    }
    return h.values[INTEGER(data2)[0]];
}

R_xlen_t length_of(SEXP) { return 1; }

double element(SEXP x, R_xlen_t) { return value_of(x); }

void* data_pointer(SEXP x, Rboolean) {
    if (TYPEOF(R_altrep_data2(x)) != REALSXP) {
        SEXP value = PROTECT(Rf_ScalarReal(value_of(x)));
        R_set_altrep_data2(x, value);
        UNPROTECT(1);
    }
    return REAL(R_altrep_data2(x));
}

const void* data_pointer_or_null(SEXP x) {
    SEXP data2 = R_altrep_data2(x);
    return TYPEOF(data2) == REALSXP ? static_cast<const void*>(REAL(data2)) : nullptr;
}

Rboolean inspect(SEXP x, int, int, int, void (*)(SEXP, int, int, int)) {
    const bool made = TYPEOF(R_altrep_data2(x)) == REALSXP || read_held(R_altrep_data1(x)).made;
    Rprintf(" quorvane likelihood (%s)\n", made ? "made" : "pending");
    return TRUE;
}

}  // namespace

void register_pending_likelihood(DllInfo* dll) {
    pending_class = R_make_altreal_class("quorvane_likelihood", "Quorvane", dll);
    R_set_altrep_Length_method(pending_class, length_of);
    R_set_altrep_Inspect_method(pending_class, inspect);
    R_set_altvec_Dataptr_method(pending_class, data_pointer);
    R_set_altvec_Dataptr_or_null_method(pending_class, data_pointer_or_null);
    R_set_altreal_Elt_method(pending_class, element);
    index_objects = Rf_allocVector(VECSXP, 4);
    R_PreserveObject(index_objects);
    for (int k = 0; k < 4; ++k) {
        SEXP index = Rf_ScalarInteger(k);
        MARK_NOT_MUTABLE(index);
        SET_VECTOR_ELT(index_objects, k, index);
    }
}

SEXP likelihood_source(SEXP y, SEXP group) {
    SEXP source = PROTECT(Rf_allocVector(VECSXP, kParts));
    SET_VECTOR_ELT(source, kHeld, Rf_allocVector(RAWSXP, sizeof(Held)));
    SET_VECTOR_ELT(source, kCounts, y);
    SET_VECTOR_ELT(source, kGroup, group);
    write_held(source, Held{});
    UNPROTECT(1);
    return source;
}

void hold_fit(SEXP source, const host::ShapeFit& fit, const host::GroupParameters& parameters) noexcept {
    Held h;
    h.fit = fit;
    h.parameters = parameters;
    write_held(source, h);
}

void set_pending_likelihood(SEXP result, R_xlen_t first, SEXP source) {
    for (R_xlen_t k = 0; k < 4; ++k)
        SET_VECTOR_ELT(result, first + k,
                       R_new_altrep(pending_class, source, VECTOR_ELT(index_objects, k)));
}

}  // namespace quorvane::r
