// An estimate for every row of an R count matrix (features in rows, samples
// in columns, a group per column), dense or a Matrix package dgCMatrix, on
// the core's threads. The R code has checked the objects' types; the core
// codes the columns' groups, checks the counts and fits the rows.
#include <cstdint>
#include <string>
#include <vector>

#include "group_coding.h"
#include "r_boundary.h"
#include "r_entry_points.h"
#include "row_estimates.h"

namespace {

using namespace quorvane;

// The columns' group codes. A group vector whose length is not the number
// of columns reaches fit_rows as it is, whose check of the lengths then
// speaks first.
std::vector<std::uint8_t> column_groups(const r::Labels& labels, std::size_t columns) {
    if (labels.n != columns) return std::vector<std::uint8_t>(labels.n, 0);
    return host::code_groups(labels.n, [&](std::size_t i) { return labels.at(i); },
                             labels.fixed_order(), "group")
        .codes;
}

// Row and column names for the core's messages: UTF-8 (the R code passes
// enc2utf8() of them), read only when a message is made, on this thread.
host::MatrixNames matrix_names(SEXP row_names, SEXP column_names) {
    auto name = [](SEXP names) -> std::function<std::string(std::size_t)> {
        if (TYPEOF(names) != STRSXP) return {};
        return [names](std::size_t i) {
            SEXP s = STRING_ELT(names, static_cast<R_xlen_t>(i));
            return s == NA_STRING ? std::string() : std::string(CHAR(s), LENGTH(s));
        };
    };
    return {name(row_names), name(column_names)};
}

struct Results {
    double* theta;
    double* dispersion;
    double* se;
    int* outcome;

    void store(const std::vector<host::ShapeFit>& fits) const {
        for (std::size_t i = 0; i < fits.size(); ++i) {
            theta[i] = fits[i].theta;
            dispersion[i] = fits[i].dispersion;
            se[i] = fits[i].se;
            outcome[i] = static_cast<int>(fits[i].outcome);
        }
    }
};

// list(theta, dispersion, se, outcome) of `rows` entries, filled by fit().
template <class Fit>
SEXP fit_to_list(R_xlen_t rows, const Fit& fit) {
    SEXP theta = PROTECT(Rf_allocVector(REALSXP, rows));
    SEXP dispersion = PROTECT(Rf_allocVector(REALSXP, rows));
    SEXP se = PROTECT(Rf_allocVector(REALSXP, rows));
    SEXP codes = PROTECT(Rf_allocVector(INTSXP, rows));
    const Results out{REAL(theta), REAL(dispersion), REAL(se), INTEGER(codes)};
    r::run_guarded([&] { out.store(fit()); });
    SEXP list = PROTECT(Rf_allocVector(VECSXP, 4));
    SET_VECTOR_ELT(list, 0, theta);
    SET_VECTOR_ELT(list, 1, dispersion);
    SET_VECTOR_ELT(list, 2, se);
    SET_VECTOR_ELT(list, 3, r::outcome_names(INTEGER(codes), rows));
    UNPROTECT(5);
    return list;
}

// Every row of m with the groups of its columns (one label each) by the
// method named on `threads` threads: list(theta, dispersion, se, outcome).
template <class Counts>
SEXP fit_matrix(const Counts& m, SEXP group, SEXP method, SEXP threads, SEXP row_names,
                SEXP column_names) {
    const std::string method_name = r::method_text(method);
    const r::Labels l = r::read_labels(group);  // keeps one object protected
    const unsigned n_threads = static_cast<unsigned>(Rf_asInteger(threads));
    SEXP fits = fit_to_list(static_cast<R_xlen_t>(m.rows), [&] {
        return host::fit_rows(r::linked_library, m, column_groups(l, m.columns),
                              host::estimation_method(method_name), n_threads,
                              matrix_names(row_names, column_names));
    });
    UNPROTECT(1);
    return fits;
}

}  // namespace

SEXP quorvane_fit_dense(SEXP counts, SEXP group, SEXP method, SEXP threads, SEXP row_names,
                        SEXP column_names) {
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
    return fit_matrix(m, group, method, threads, row_names, column_names);
}

// column_start, row_index, values: the slots p, i and x of a dgCMatrix
// with dim = c(rows, columns), whose structure is checked here, since the
// core trusts it.
SEXP quorvane_fit_sparse(SEXP column_start, SEXP row_index, SEXP values, SEXP dim, SEXP group,
                         SEXP method, SEXP threads, SEXP row_names, SEXP column_names) {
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
    return fit_matrix(m, group, method, threads, row_names, column_names);
}
