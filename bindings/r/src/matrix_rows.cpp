// An estimate for every row of an R count matrix (features in rows, samples
// in columns, a group per column), dense or a Matrix package dgCMatrix, on
// the core's threads, with the profile interval and the test of
// overdispersion on request. The R code has checked the objects' types; the
// core codes the columns' groups, checks the counts, the threads and the
// level, and estimates the rows.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "feature_names.h"
#include "group_coding.h"
#include "profile_likelihood.h"
#include "r_boundary.h"
#include "r_entry_points.h"
#include "row_estimates.h"

namespace {

using namespace quorvane;

// The columns' group codes. A group vector whose length is not the number
// of columns reaches estimate_rows as it is, whose check of the lengths
// then speaks first.
std::vector<std::uint8_t> column_groups(const r::Labels& labels, const r::Labels& order,
                                        std::size_t columns) {
    const std::vector<std::string> fixed = r::group_order(labels, order);
    if (labels.n != columns) return std::vector<std::uint8_t>(labels.n, 0);
    return host::code_groups(labels.n, [&](std::size_t i) { return labels.at(i); }, fixed,
                             "group")
        .codes;
}

// A name of `names` (UTF-8: the R code passes enc2utf8() of them) as a view
// into R's memory; "" for NA or where there are no names. Read on R's
// thread only: in messages, and for the note on repeated names.
std::string_view name_in(SEXP names, std::size_t i) {
    if (TYPEOF(names) != STRSXP) return {};
    SEXP s = STRING_ELT(names, static_cast<R_xlen_t>(i));
    return s == NA_STRING ? std::string_view() : std::string_view(CHAR(s), LENGTH(s));
}

host::MatrixNames matrix_names(SEXP row_names, SEXP column_names) {
    auto name = [](SEXP names) -> std::function<std::string(std::size_t)> {
        if (TYPEOF(names) != STRSXP) return {};
        return [names](std::size_t i) { return std::string(name_in(names, i)); };
    };
    return {name(row_names), name(column_names)};
}

// What a matrix call asks for besides the counts, read in phase 1.
struct MatrixRequest {
    const char* method = nullptr;
    r::ThreadRequest threads;
    bool interval = false;  // the profile summary at `level`
    double level = 0;
    SEXP row_names = R_NilValue, column_names = R_NilValue;
};

// The columns of the result: theta, dispersion, se, outcome and (with the
// interval) lower, upper, lr, p, as quorvane batch --interval writes them.
constexpr int fit_columns = 4, interval_columns = 4;
const char* const column_names_out[] = {"theta", "dispersion", "se", "outcome",
                                        "lower", "upper", "lr", "p"};

void store(const std::vector<host::ShapeEstimate>& rows, bool interval, double* const* out,
           int* outcome) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const host::ShapeFit& f = rows[i].fit;
        const bool available = r::numbers_available(f);
        const double fit[3] = {f.theta, f.dispersion, f.se};
        for (int k = 0; k < 3; ++k) out[k][i] = r::shown(fit[k], available);
        outcome[i] = static_cast<int>(f.outcome);
        if (!interval) continue;
        const host::ProfileSummary& s = rows[i].profile;
        const double profile[4] = {s.interval.lower, s.interval.upper, s.test.lr, s.test.p_value};
        for (int k = 0; k < 4; ++k) out[3 + k][i] = r::shown(profile[k], available);
    }
}

// Every row of m with the groups of its columns: the list of columns,
// named, with the attribute "note" where feature names repeat.
template <class Counts>
SEXP estimate_matrix(const Counts& m, SEXP group, SEXP order, const MatrixRequest& request) {
    const r::Labels l = r::read_labels(group);  // each keeps one object protected
    const r::Labels o = r::read_order(order);
    const R_xlen_t rows = static_cast<R_xlen_t>(m.rows);
    const int columns = fit_columns + (request.interval ? interval_columns : 0);
    SEXP list = PROTECT(Rf_allocVector(VECSXP, columns));
    SEXP codes = PROTECT(Rf_allocVector(INTSXP, rows));
    double* out[7];
    for (int k = 0, slot = 0; k < columns; ++k) {
        if (k == 3) continue;  // the outcome, as names after the fit
        SET_VECTOR_ELT(list, k, Rf_allocVector(REALSXP, rows));
        out[slot++] = REAL(VECTOR_ELT(list, k));
    }
    int* outcome = INTEGER(codes);
    char note[512] = "";
    r::run_guarded([&] {
        const unsigned threads = r::thread_count(request.threads);
        const host::ProfileLevel level =
            request.interval ? host::profile_level(request.level) : host::ProfileLevel{};
        const host::EstimateRequest what{host::estimation_method(request.method),
                                         request.interval ? &level : nullptr};
        store(host::estimate_rows(r::linked_library, m, column_groups(l, o, m.columns), what,
                                  threads, matrix_names(request.row_names, request.column_names),
                                  r::user_interrupted),
              request.interval, out, outcome);
        const std::string repeated = host::repeated_names_note(
            m.rows, [&](std::size_t i) { return name_in(request.row_names, i); });
        std::snprintf(note, sizeof note, "%s", repeated.c_str());
    });
    SET_VECTOR_ELT(list, 3, r::outcome_names(outcome, rows));
    SEXP names = Rf_allocVector(STRSXP, columns);
    Rf_setAttrib(list, R_NamesSymbol, names);
    for (int k = 0; k < columns; ++k) SET_STRING_ELT(names, k, Rf_mkChar(column_names_out[k]));
    if (note[0]) Rf_setAttrib(list, Rf_install("note"), Rf_mkString(note));
    UNPROTECT(4);
    return list;
}

MatrixRequest read_request(SEXP method, SEXP threads, SEXP limit, SEXP level, SEXP row_names,
                           SEXP column_names) {
    MatrixRequest r;
    r.method = r::method_text(method);
    r.threads = r::read_threads(threads, limit);
    r.interval = level != R_NilValue;
    if (r.interval) r.level = Rf_asReal(level);
    r.row_names = row_names;
    r.column_names = column_names;
    return r;
}

}  // namespace

SEXP quorvane_fit_dense(SEXP counts, SEXP group, SEXP order, SEXP method, SEXP threads,
                        SEXP limit, SEXP level, SEXP row_names, SEXP column_names) {
    const MatrixRequest request = read_request(method, threads, limit, level, row_names, column_names);
    host::DenseCounts m;
    m.rows = static_cast<std::size_t>(Rf_nrows(counts));
    m.columns = static_cast<std::size_t>(Rf_ncols(counts));
    m.row_stride = 1;  // R's matrices are column-major
    m.column_stride = static_cast<std::ptrdiff_t>(m.rows);
    if (TYPEOF(counts) == INTSXP) {
        m.data = INTEGER(counts);
        m.type = host::ElementType::int32;
        m.int32_min_is_missing = true;
    } else if (TYPEOF(counts) == REALSXP) {
        m.data = REAL(counts);
        m.type = host::ElementType::float64;
    } else {
        Rf_errorcall(R_NilValue, "counts must be an integer or double matrix");
    }
    return estimate_matrix(m, group, order, request);
}

// column_start, row_index, values: the slots p, i and x of a dgCMatrix
// with dim = c(rows, columns), whose structure is checked here, since the
// core trusts it.
SEXP quorvane_fit_sparse(SEXP column_start, SEXP row_index, SEXP values, SEXP dim, SEXP group,
                         SEXP order, SEXP method, SEXP threads, SEXP limit, SEXP level,
                         SEXP row_names, SEXP column_names) {
    const MatrixRequest request = read_request(method, threads, limit, level, row_names, column_names);
    if (TYPEOF(column_start) != INTSXP || TYPEOF(row_index) != INTSXP ||
        TYPEOF(values) != REALSXP || TYPEOF(dim) != INTSXP || XLENGTH(dim) != 2)
        Rf_errorcall(R_NilValue, "counts: a dgCMatrix has integer slots p, i, Dim and a double slot x");
    host::SparseColumnCounts m;
    m.rows = static_cast<std::size_t>(INTEGER(dim)[0]);
    m.columns = static_cast<std::size_t>(INTEGER(dim)[1]);
    const int* p = INTEGER(column_start);
    const int* i = INTEGER(row_index);
    bool valid = XLENGTH(column_start) == static_cast<R_xlen_t>(m.columns) + 1 && p[0] == 0 &&
                 XLENGTH(row_index) == XLENGTH(values) &&
                 p[m.columns] == XLENGTH(row_index);
    for (std::size_t j = 0; valid && j < m.columns; ++j) valid = p[j] <= p[j + 1];
    for (R_xlen_t e = 0; valid && e < XLENGTH(row_index); ++e)
        valid = i[e] >= 0 && static_cast<std::size_t>(i[e]) < m.rows;
    if (!valid)
        Rf_errorcall(R_NilValue, "counts: not a valid dgCMatrix (its slots p, i and x do not agree "
                                 "with its dimensions; see Matrix::validObject)");
    m.col_start = p;
    m.row_index = i;
    m.values = REAL(values);
    return estimate_matrix(m, group, order, request);
}
