#include "row_estimates.h"

#include <algorithm>
#include <array>
#include <exception>
#include <limits>
#include <mutex>
#include <new>

#include "count_rules.h"
#include "data_error.h"
#include "group_summary.h"
#include "maximum_likelihood.h"
#include "message_text.h"
#include "out_of_memory.h"
#include "row_runner.h"

namespace quorvane::host {

namespace {

// The first bad count met, by position in row-major order.
struct BadCount {
    std::size_t row = std::numeric_limits<std::size_t>::max();
    std::size_t column = 0;
    double value = 0;
    CountProblem problem = CountProblem::none;
    bool before(std::size_t i, std::size_t j) const {
        return row < i || (row == i && column <= j);
    }
};

// One group code per column, and no more columns than one estimate can take
// as observations; the sizes of the three groups.
void check_columns(std::size_t columns, const std::vector<std::uint8_t>& group_of_column,
                   std::array<std::int64_t, 3>& sizes) {
    if (group_of_column.size() != columns)
        throw DataError("the group vector has " + std::to_string(group_of_column.size()) +
                        " labels but the matrix has " + std::to_string(columns) +
                        " columns; expected one group label per column");
    if (columns > static_cast<std::size_t>(max_observations))
        throw DataError("the matrix has " + std::to_string(columns) +
                        " columns; at most 2147483647 observations are supported");
    for (std::uint8_t g : group_of_column) ++sizes.at(g);
}

}  // namespace

std::string matrix_position(const MatrixNames& names, std::size_t row, std::size_t column) {
    std::string w = "row " + std::to_string(row + 1);
    if (names.row) {
        const std::string n = names.row(row);
        if (!n.empty()) w += " (" + describe_field(n) + ")";
    }
    w += ", column " + std::to_string(column + 1);
    if (names.column) {
        const std::string n = names.column(column);
        if (!n.empty()) w += " (" + describe_field(n) + ")";
    }
    return w;
}

namespace {

// The first bad count of the rows a worker read, merged into the first of
// all: a worker takes rows in increasing order, so the first bad count it
// meets is its earliest, and the rows past it are dropped from the queue.
// Every row before the first bad row is still read, by whichever worker
// holds it, so the earliest of the workers' first bad counts is the first
// in row-major order, whatever the number of threads.
class FirstBadCount {
public:
    void merge(const BadCount& b) {
        if (b.problem == CountProblem::none) return;
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!first_.before(b.row, b.column)) first_ = b;
    }
    void throw_if_any(const MatrixNames& names) const {
        if (first_.problem != CountProblem::none)
            throw DataError(count_error_message(matrix_position(names, first_.row, first_.column),
                                                describe_number(first_.value), first_.problem));
    }

private:
    std::mutex mutex_;
    BadCount first_;
};

// One worker's rows of a dense matrix: each row's counts read and checked
// in column order, then estimated into its own slot.
void estimate_dense_rows(const ShapeFunctions& f, const DenseCounts& m,
                         const std::vector<std::uint8_t>& groups, const EstimateRequest& request,
                         RowQueue& queue, FirstBadCount& first_bad, ShapeEstimate* out) {
    std::vector<std::int32_t> row(m.columns);
    CountHistogram histogram;
    BadCount bad;
    std::size_t i;
    while (bad.problem == CountProblem::none && queue.next(i)) {
        const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(i) * m.row_stride;
        for (std::size_t j = 0; j < m.columns; ++j) {
            double v = 0;
            const CountProblem problem =
                read_count(m.data, m.type, at + static_cast<std::ptrdiff_t>(j) * m.column_stride,
                           m.int32_min_is_missing, row[j], v);
            if (problem != CountProblem::none) {
                bad = {i, j, v, problem};
                queue.end_after(i);
                break;
            }
        }
        if (bad.problem == CountProblem::none)
            out[i] = estimate_row(f, row.data(), groups.data(), m.columns, request, histogram);
    }
    first_bad.merge(bad);
}

}  // namespace

ShapeEstimate estimate_row(const ShapeFunctions& f, const std::int32_t* counts,
                           const std::uint8_t* group_of_column, std::size_t columns,
                           const EstimateRequest& request, CountHistogram& scratch) {
    if (request.method != EstimationMethod::mle)
        return estimate_shape(f, counts, group_of_column, columns, request);
    histogram_of(counts, group_of_column, columns, scratch);
    return estimate_shape(scratch, request);
}

namespace {

std::vector<ShapeEstimate> estimate_dense(const ShapeFunctions& f, const DenseCounts& m,
                                          const std::vector<std::uint8_t>& group_of_column,
                                          const EstimateRequest& request, unsigned threads,
                                          const MatrixNames& names, const InterruptCheck& interrupted) {
    std::array<std::int64_t, 3> sizes{};
    check_columns(m.columns, group_of_column, sizes);
    std::vector<ShapeEstimate> fits(m.rows);
    FirstBadCount first_bad;
    run_rows(m.rows, threads, [&](RowQueue& queue) {
        estimate_dense_rows(f, m, group_of_column, request, queue, first_bad, fits.data());
    }, interrupted);
    first_bad.throw_if_any(names);
    return fits;
}

std::vector<ShapeEstimate> estimate_sparse(const ShapeFunctions& f, const SparseColumnCounts& m,
                                           const std::vector<std::uint8_t>& group_of_column,
                                           const EstimateRequest& request, unsigned threads,
                                           const MatrixNames& names, const InterruptCheck& interrupted) {
    std::array<std::int64_t, 3> sizes{};
    check_columns(m.columns, group_of_column, sizes);
    // Compressed-row form of the stored entries (a counting sort by row,
    // stable in column order), checked on the way: the first bad entry in
    // row-major order is the one reported.
    const std::size_t stored = static_cast<std::size_t>(m.col_start[m.columns]);
    std::vector<std::size_t> row_start(m.rows + 1, 0);
    for (std::size_t e = 0; e < stored; ++e) ++row_start[static_cast<std::size_t>(m.row_index[e]) + 1];
    for (std::size_t i = 0; i < m.rows; ++i) row_start[i + 1] += row_start[i];
    std::vector<std::int32_t> column_of(stored), value_of(stored);
    std::vector<std::size_t> fill(row_start.begin(), row_start.end() - 1);
    BadCount first_bad;
    for (std::size_t j = 0; j < m.columns; ++j)
        for (std::int32_t e = m.col_start[j]; e < m.col_start[j + 1]; ++e) {
            const std::size_t i = static_cast<std::size_t>(m.row_index[e]);
            const std::size_t at = fill[i]++;
            column_of[at] = static_cast<std::int32_t>(j);
            const double v = m.values[e];
            const CountProblem problem = count_problem(v);
            if (problem != CountProblem::none) {
                if (!first_bad.before(i, j)) first_bad = {i, j, v, problem};
                value_of[at] = 0;
            } else {
                value_of[at] = static_cast<std::int32_t>(v);
            }
        }
    if (first_bad.problem != CountProblem::none)
        throw DataError(count_error_message(matrix_position(names, first_bad.row, first_bad.column),
                                            describe_number(first_bad.value), first_bad.problem));
    std::vector<ShapeEstimate> fits(m.rows);
    run_rows(m.rows, threads, [&](RowQueue& queue) {
        std::vector<std::int32_t> row(m.columns, 0);
        CountHistogram histogram;
        std::size_t i;
        while (queue.next(i)) {
            for (std::size_t e = row_start[i]; e < row_start[i + 1]; ++e) row[column_of[e]] = value_of[e];
            fits[i] = estimate_row(f, row.data(), group_of_column.data(), m.columns, request, histogram);
            for (std::size_t e = row_start[i]; e < row_start[i + 1]; ++e) row[column_of[e]] = 0;
        }
    }, interrupted);
    return fits;
}

// The results, the sparse matrix's rows and each worker's scratch are the
// memory the rows need; where the machine cannot give it, the error says
// what it was for.
template <class Matrix, class Estimate>
std::vector<ShapeEstimate> with_memory_named(const Matrix& m, const Estimate& estimate) {
    try {
        return estimate();
    } catch (const OutOfMemory&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw OutOfMemory("not enough memory to estimate " + std::to_string(m.rows) + " rows of " +
                          std::to_string(m.columns) + " columns");
    }
}

}  // namespace

std::vector<ShapeEstimate> estimate_rows(const ShapeFunctions& f, const DenseCounts& m,
                                         const std::vector<std::uint8_t>& group_of_column,
                                         const EstimateRequest& request, unsigned threads,
                                         const MatrixNames& names, const InterruptCheck& interrupted) {
    return with_memory_named(m, [&] {
        return estimate_dense(f, m, group_of_column, request, threads, names, interrupted);
    });
}

std::vector<ShapeEstimate> estimate_rows(const ShapeFunctions& f, const SparseColumnCounts& m,
                                         const std::vector<std::uint8_t>& group_of_column,
                                         const EstimateRequest& request, unsigned threads,
                                         const MatrixNames& names, const InterruptCheck& interrupted) {
    return with_memory_named(m, [&] {
        return estimate_sparse(f, m, group_of_column, request, threads, names, interrupted);
    });
}

}  // namespace quorvane::host
