#include "r_boundary.h"

#include <cmath>
#include <cstring>

#include "count_rules.h"
#include "group_coding.h"
#include "message_text.h"
#include "option_rules.h"
#include "usage_error.h"

// R's own interrupt: signals the condition to the handlers in place, then
// unwinds to the top level (declared by R's front-end headers, which a
// package does not include).
extern "C" void Rf_onintr(void);

namespace quorvane::r {

const host::ShapeFunctions linked_library{&erste_Abl_func, &newton_Shape};

namespace {

SEXP outcome_strings = R_NilValue;   // the names, by code
SEXP outcome_scalars = R_NilValue;   // each name as a string vector of its own
SEXP method_scalars = R_NilValue;    // "mle", "library"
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

[[noreturn]] void missing_label(const char* what, R_xlen_t i) {
    Rf_errorcall(R_NilValue, "%s, %s %lld: expected a group label, found NA (missing)", what,
                 std::strcmp(what, "group") == 0 ? "observation" : "label",
                 static_cast<long long>(i + 1));
}

// Doubles as labels: each value's shortest round-trip decimal, as the
// core writes numbers in messages, so that labels differ exactly when the
// values do (-0 == 0: one group). NA and NaN are missing labels.
SEXP number_labels(SEXP x, const char* what) {
    const R_xlen_t n = XLENGTH(x);
    SEXP out = PROTECT(Rf_allocVector(STRSXP, n));
    const double* v = REAL(x);
    for (R_xlen_t i = 0; i < n; ++i) {
        if (std::isnan(v[i])) missing_label(what, i);
        char text[40];
        {
            // The core's writer, its string gone before R allocates.
            const std::string s = host::describe_number(v[i] + 0.0);
            std::snprintf(text, sizeof text, "%s", s.c_str());
        }
        SET_STRING_ELT(out, i, Rf_mkChar(text));
    }
    UNPROTECT(1);
    return out;
}

void check_interrupt(void*) { R_CheckUserInterrupt(); }

// The distinct labels of a character vector, where it has at most
// kMostEntries: R keeps one CHARSXP for each text (in each encoding), so
// observations whose elements are the same CHARSXP have the same label, and
// each entry's text is translated once. Two CHARSXPs of the same text (two
// encodings) are two entries of one label, which the core codes alike.
// False, with nothing kept, where there are more (the labels are then read
// one by one, which also finds any NA).
constexpr int kMostEntries = 8;

bool read_entries(SEXP strings, const char* what, Labels& l) {
    const R_xlen_t n = XLENGTH(strings);
    SEXP seen[kMostEntries];
    int entries = 0, last = -1;
    int* entry = reinterpret_cast<int*>(R_alloc(n, sizeof(int)));
    for (R_xlen_t i = 0; i < n; ++i) {
        SEXP s = STRING_ELT(strings, i);
        if (last < 0 || seen[last] != s) {
            last = 0;
            while (last < entries && seen[last] != s) ++last;
            if (last == entries) {
                if (s == NA_STRING) missing_label(what, i);
                if (entries == kMostEntries) return false;
                seen[entries++] = s;
            }
        }
        entry[i] = last;
    }
    char* block = R_alloc(entries, sizeof(char*) + sizeof(int));
    const char** text = reinterpret_cast<const char**>(block);
    int* bytes = reinterpret_cast<int*>(block + entries * sizeof(char*));
    for (int k = 0; k < entries; ++k) {
        text[k] = Rf_translateCharUTF8(seen[k]);
        bytes[k] = static_cast<int>(std::strlen(text[k]));
    }
    l.entry = entry;
    l.entries = entries;
    l.text = text;
    l.bytes = bytes;
    return true;
}

}  // namespace

bool indexed_labels(const Labels& labels, host::IndexedLabels& indexed) {
    if (!labels.codes && !labels.entry) return false;
    indexed.index = labels.codes ? labels.codes : labels.entry;
    indexed.first = labels.codes ? 1 : 0;
    indexed.entries = static_cast<std::size_t>(labels.codes ? labels.levels : labels.entries);
    indexed.entry = [&labels](std::size_t k) { return labels.string(k); };
    return true;
}

Labels read_labels(SEXP x, const char* what) {
    Labels l;
    SEXP strings = x;
    if (Rf_isFactor(x)) {
        l.n = static_cast<std::size_t>(XLENGTH(x));
        strings = Rf_getAttrib(x, R_LevelsSymbol);
        if (TYPEOF(strings) != STRSXP) strings = Rf_allocVector(STRSXP, 0);
        l.codes = INTEGER(x);
        l.levels = Rf_length(strings);
        for (std::size_t i = 0; i < l.n; ++i)
            if (l.codes[i] == NA_INTEGER || l.codes[i] < 1 || l.codes[i] > l.levels)
                missing_label(what, static_cast<R_xlen_t>(i));
    } else if (TYPEOF(x) == LGLSXP || TYPEOF(x) == INTSXP || TYPEOF(x) == REALSXP) {
        if (OBJECT(x))
            Rf_errorcall(R_NilValue, "%s: expected a vector or factor of group labels, found "
                                     "an object of class '%s'", what, describe(x));
        strings = TYPEOF(x) == REALSXP ? number_labels(x, what) : Rf_coerceVector(x, STRSXP);
    } else if (TYPEOF(x) != STRSXP) {
        Rf_errorcall(R_NilValue, "%s: expected a vector or factor of group labels, found %s%s%s",
                     what, TYPEOF(x) == NILSXP ? "" : "an object of class '", describe(x),
                     TYPEOF(x) == NILSXP ? "" : "'");
    }
    PROTECT(strings);
    const R_xlen_t n = XLENGTH(strings);
    if (!l.codes) l.n = static_cast<std::size_t>(n);
    if (!l.codes && read_entries(strings, what, l)) {
        l.strings = strings;
        return l;
    }
    // The pointers and the lengths in one block of R's transient memory
    // (freed when the .Call returns): one allocation, not two.
    char* block = R_alloc(n, sizeof(char*) + sizeof(int));
    const char** text = reinterpret_cast<const char**>(block);
    int* bytes = reinterpret_cast<int*>(block + n * sizeof(char*));
    for (R_xlen_t i = 0; i < n; ++i) {
        SEXP s = STRING_ELT(strings, i);
        if (s == NA_STRING) missing_label(what, i);
        text[i] = Rf_translateCharUTF8(s);
        bytes[i] = static_cast<int>(std::strlen(text[i]));
    }
    l.strings = strings;
    l.text = text;
    l.bytes = bytes;
    return l;
}

Labels read_order(SEXP order) {
    if (order == R_NilValue) {
        PROTECT(order);
        return {};
    }
    return read_labels(order, "order");
}

std::vector<std::string> group_order(const Labels& group, const Labels& order) {
    std::vector<std::string> fixed;
    if (order.n) {
        for (std::size_t k = 0; k < order.n; ++k) fixed.emplace_back(order.at(k));
        return host::checked_group_order(fixed, "order");
    }
    if (!group.codes) return fixed;
    for (int k = 0; k < group.levels; ++k) fixed.emplace_back(group.string(static_cast<std::size_t>(k)));
    try {
        return host::checked_group_order(fixed, "group");
    } catch (const host::UsageError& e) {
        // More levels than groups, some without observations: say which,
        // and how R drops them.
        std::vector<bool> used(static_cast<std::size_t>(group.levels), false);
        for (std::size_t i = 0; i < group.n; ++i) used[static_cast<std::size_t>(group.codes[i] - 1)] = true;
        std::string unused;
        std::size_t count = 0;
        for (std::size_t k = 0; k < used.size(); ++k)
            if (!used[k]) {
                if (count < 5) unused += (count ? ", " : "") + host::describe_field(group.string(k));
                ++count;
            }
        if (count == 0 || group.levels < 3) throw;
        throw host::UsageError(std::string(e.what()) + " (the factor's levels); " +
                               (count == 1 ? "the level " : "the levels ") + unused +
                               (count > 5 ? ", ..." : "") + (count == 1 ? " has" : " have") +
                               " no observations: droplevels() drops unused levels");
    }
}

const char* method_text(SEXP method) {
    if (TYPEOF(method) == STRSXP && XLENGTH(method) == 1 && STRING_ELT(method, 0) != NA_STRING)
        return Rf_translateCharUTF8(STRING_ELT(method, 0));
    if (TYPEOF(method) == STRSXP && XLENGTH(method) == 2 &&
        std::strcmp(CHAR(STRING_ELT(method, 0)), "mle") == 0 &&
        std::strcmp(CHAR(STRING_ELT(method, 1)), "library") == 0)
        return "mle";
    // Whatever else was given, as text: the elements, space-separated.
    SEXP text = PROTECT(Rf_coerceVector(method, STRSXP));
    std::size_t bytes = 1;
    const R_xlen_t n = TYPEOF(text) == STRSXP ? XLENGTH(text) : 0;
    for (R_xlen_t i = 0; i < n; ++i) bytes += std::strlen(Rf_translateCharUTF8(STRING_ELT(text, i))) + 1;
    char* joined = R_alloc(bytes, 1);
    joined[0] = '\0';
    for (R_xlen_t i = 0; i < n; ++i) {
        if (i) std::strcat(joined, " ");
        std::strcat(joined, Rf_translateCharUTF8(STRING_ELT(text, i)));
    }
    UNPROTECT(1);
    return joined;
}

ThreadRequest read_threads(SEXP threads, SEXP limit) {
    ThreadRequest r;
    if ((TYPEOF(threads) != INTSXP && TYPEOF(threads) != REALSXP) || XLENGTH(threads) != 1 ||
        OBJECT(threads))
        Rf_errorcall(R_NilValue, "threads: expected a single number, found %s of length %lld",
                     Rf_isFactor(threads) ? "a factor" : Rf_type2char(TYPEOF(threads)),
                     static_cast<long long>(Rf_xlength(threads)));
    r.requested = Rf_asReal(threads);
    r.limit = Rf_asInteger(limit);
    return r;
}

unsigned thread_count(const ThreadRequest& request) {
    const unsigned checked = host::checked_threads(request.requested);
    if (request.limit == NA_INTEGER || request.limit < 1) return checked;
    const unsigned limit = static_cast<unsigned>(request.limit);
    return checked == 0 || checked > limit ? limit : checked;
}

bool user_interrupted() { return R_ToplevelExec(check_interrupt, nullptr) == FALSE; }

void raise_interrupt() {
    Rf_onintr();
    Rf_error("interrupted");  // not reached: R's interrupt does not return
}

SEXP outcome_names(const int* codes, R_xlen_t n) {
    SEXP out = PROTECT(Rf_allocVector(STRSXP, n));
    for (R_xlen_t i = 0; i < n; ++i) SET_STRING_ELT(out, i, STRING_ELT(outcome_strings, codes[i]));
    UNPROTECT(1);
    return out;
}

SEXP outcome_string(host::Outcome outcome) {
    return VECTOR_ELT(outcome_scalars, static_cast<int>(outcome));
}

SEXP method_string(host::EstimationMethod method) {
    return VECTOR_ELT(method_scalars, method == host::EstimationMethod::mle ? 0 : 1);
}

void make_constants() {
    using host::Outcome;
    constexpr Outcome all[] = {Outcome::estimate, Outcome::no_overdispersion, Outcome::boundary,
                               Outcome::no_estimate, Outcome::no_information};
    outcome_strings = Rf_allocVector(STRSXP, 5);
    R_PreserveObject(outcome_strings);
    outcome_scalars = Rf_allocVector(VECSXP, 5);
    R_PreserveObject(outcome_scalars);
    for (Outcome o : all) {
        SEXP name = Rf_mkChar(host::outcome_name(o));
        SET_STRING_ELT(outcome_strings, static_cast<int>(o), name);
        SEXP scalar = Rf_ScalarString(name);
        SET_VECTOR_ELT(outcome_scalars, static_cast<int>(o), scalar);
        MARK_NOT_MUTABLE(scalar);
    }
    method_scalars = Rf_allocVector(VECSXP, 2);
    R_PreserveObject(method_scalars);
    SET_VECTOR_ELT(method_scalars, 0, Rf_mkString(host::method_name(host::EstimationMethod::mle)));
    SET_VECTOR_ELT(method_scalars, 1,
                   Rf_mkString(host::method_name(host::EstimationMethod::library)));
    MARK_NOT_MUTABLE(VECTOR_ELT(method_scalars, 0));
    MARK_NOT_MUTABLE(VECTOR_ELT(method_scalars, 1));
    const char* names[] = {"theta", "dispersion", "se", "outcome", "method", "groups",
                           "sizes", "means", "y", "group", "log_likelihood",
                           "poisson_log_likelihood", "lr", "p_value"};
    fit_name_strings = Rf_allocVector(STRSXP, 14);
    R_PreserveObject(fit_name_strings);
    for (int k = 0; k < 14; ++k) SET_STRING_ELT(fit_name_strings, k, Rf_mkChar(names[k]));
    fit_class_string = Rf_mkString("quorvane_theta");
    R_PreserveObject(fit_class_string);
    // Every fit shares these as its attributes and elements: a change to
    // one copies.
    MARK_NOT_MUTABLE(fit_name_strings);
    MARK_NOT_MUTABLE(fit_class_string);
}

void set_fit_attributes(SEXP fit) {
    SEXP attributes = PROTECT(Rf_cons(fit_class_string, R_NilValue));
    SET_TAG(attributes, R_ClassSymbol);
    attributes = Rf_cons(fit_name_strings, attributes);
    SET_TAG(attributes, R_NamesSymbol);
    SET_ATTRIB(fit, attributes);
    SET_OBJECT(fit, 1);
    UNPROTECT(1);
}

}  // namespace quorvane::r
