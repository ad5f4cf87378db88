#include "r_boundary.h"

#include <cstring>

#include "outcome.h"

namespace quorvane::r {

const host::ShapeFunctions linked_library{&erste_Abl_func, &newton_Shape};

namespace {

SEXP outcome_strings = R_NilValue;
SEXP fit_name_strings = R_NilValue;
SEXP fit_class_string = R_NilValue;

// What R calls an object, for a message: its class, else its type.
const char* describe(SEXP x) {
    SEXP cls = Rf_getAttrib(x, R_ClassSymbol);
    if (TYPEOF(cls) == STRSXP && XLENGTH(cls) > 0) return CHAR(STRING_ELT(cls, 0));
    switch (TYPEOF(x)) {
        case NILSXP: return "NULL";
        case VECSXP: return "list";
        case CLOSXP: case BUILTINSXP: case SPECIALSXP: return "function";
        default: return Rf_type2char(TYPEOF(x));
    }
}

[[noreturn]] void missing_label(R_xlen_t i) {
    Rf_errorcall(R_NilValue, "group, observation %lld: expected a group label, found NA (missing)",
                 static_cast<long long>(i + 1));
}

}  // namespace

Labels read_labels(SEXP group) {
    Labels l;
    SEXP strings = group;
    if (Rf_isFactor(group)) {
        l.n = static_cast<std::size_t>(XLENGTH(group));
        strings = Rf_getAttrib(group, R_LevelsSymbol);
        if (TYPEOF(strings) != STRSXP) strings = Rf_allocVector(STRSXP, 0);
        l.codes = INTEGER(group);
        l.levels = Rf_length(strings);
        for (std::size_t i = 0; i < l.n; ++i)
            if (l.codes[i] == NA_INTEGER || l.codes[i] < 1 || l.codes[i] > l.levels)
                missing_label(static_cast<R_xlen_t>(i));
    } else if (TYPEOF(group) == LGLSXP || TYPEOF(group) == INTSXP || TYPEOF(group) == REALSXP) {
        if (OBJECT(group))
            Rf_errorcall(R_NilValue, "group: expected a vector or factor of group labels, found "
                                     "an object of class '%s'", describe(group));
        strings = Rf_coerceVector(group, STRSXP);
    } else if (TYPEOF(group) != STRSXP) {
        Rf_errorcall(R_NilValue, "group: expected a vector or factor of group labels, found %s%s%s",
                     TYPEOF(group) == NILSXP ? "" : "an object of class '", describe(group),
                     TYPEOF(group) == NILSXP ? "" : "'");
    }
    PROTECT(strings);
    const R_xlen_t n = XLENGTH(strings);
    if (!l.codes) l.n = static_cast<std::size_t>(n);
    const char** text = reinterpret_cast<const char**>(R_alloc(n, sizeof(char*)));
    int* bytes = reinterpret_cast<int*>(R_alloc(n, sizeof(int)));
    for (R_xlen_t i = 0; i < n; ++i) {
        SEXP s = STRING_ELT(strings, i);
        if (s == NA_STRING) missing_label(i);
        text[i] = Rf_translateCharUTF8(s);
        bytes[i] = static_cast<int>(std::strlen(text[i]));
    }
    l.strings = strings;
    l.text = text;
    l.bytes = bytes;
    return l;
}

std::string method_text(SEXP method) {
    if (TYPEOF(method) != STRSXP || XLENGTH(method) != 1 || STRING_ELT(method, 0) == NA_STRING)
        Rf_errorcall(R_NilValue, "method must be a single string");
    return Rf_translateCharUTF8(STRING_ELT(method, 0));
}

SEXP outcome_names(const int* codes, R_xlen_t n) {
    SEXP out = PROTECT(Rf_allocVector(STRSXP, n));
    for (R_xlen_t i = 0; i < n; ++i) SET_STRING_ELT(out, i, STRING_ELT(outcome_strings, codes[i]));
    UNPROTECT(1);
    return out;
}

void make_constants() {
    using host::Outcome;
    constexpr Outcome all[] = {Outcome::estimate, Outcome::no_overdispersion, Outcome::boundary,
                               Outcome::no_estimate, Outcome::no_information};
    outcome_strings = Rf_allocVector(STRSXP, 5);
    R_PreserveObject(outcome_strings);
    for (Outcome o : all)
        SET_STRING_ELT(outcome_strings, static_cast<int>(o), Rf_mkChar(host::outcome_name(o)));
    const char* names[] = {"theta", "dispersion", "se", "outcome", "method", "groups",
                           "sizes", "means", "y", "group"};
    fit_name_strings = Rf_allocVector(STRSXP, 10);
    R_PreserveObject(fit_name_strings);
    for (int k = 0; k < 10; ++k) SET_STRING_ELT(fit_name_strings, k, Rf_mkChar(names[k]));
    fit_class_string = Rf_mkString("quorvane_theta");
    R_PreserveObject(fit_class_string);
    // Every fit shares these two as its attributes: a change to one copies.
    MARK_NOT_MUTABLE(fit_name_strings);
    MARK_NOT_MUTABLE(fit_class_string);
}

SEXP fit_names() { return fit_name_strings; }
SEXP fit_class() { return fit_class_string; }

}  // namespace quorvane::r
