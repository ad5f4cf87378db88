#include "row_estimates.h"

#include <algorithm>
#include <array>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>

#include "count_rules.h"
#include "data_error.h"
#include "group_summary.h"
#include "maximum_likelihood.h"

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
        if (!n.empty()) w += " ('" + n.substr(0, 80) + (n.size() > 80 ? "...'" : "'") + ")";
    }
    w += ", column " + std::to_string(column + 1);
    if (names.column) {
        const std::string n = names.column(column);
        if (!n.empty()) w += " ('" + n.substr(0, 80) + (n.size() > 80 ? "...'" : "'") + ")";
    }
    return w;
}

namespace {

// Runs fit_block(first, last, bad) over contiguous blocks of rows on
// `threads` threads; the blocks' first bad counts are merged in input order.
template <class FitBlock>
void run_blocks(std::size_t rows, unsigned threads, const FitBlock& fit_block,
                const MatrixNames& names) {
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    // Blocks a few times as many as threads, so uneven rows still balance.
    const std::size_t blocks = std::min<std::size_t>(rows, std::size_t{threads} * 8);
    std::vector<BadCount> bad(blocks ? blocks : 1);
    std::exception_ptr failure;
    std::mutex failure_mutex;
    std::size_t next = 0;
    std::mutex next_mutex;
    auto work = [&] {
        try {
            for (;;) {
                std::size_t b;
                {
                    std::lock_guard<std::mutex> lock(next_mutex);
                    if (next >= blocks) return;
                    b = next++;
                }
                fit_block(rows * b / blocks, rows * (b + 1) / blocks, bad[b]);
            }
        } catch (...) {
            std::lock_guard<std::mutex> lock(failure_mutex);
            if (!failure) failure = std::current_exception();
        }
    };
    const unsigned helpers = static_cast<unsigned>(std::min<std::size_t>(threads, blocks)) > 0
                                 ? static_cast<unsigned>(std::min<std::size_t>(threads, blocks)) - 1
                                 : 0;
    std::vector<std::thread> pool;
    pool.reserve(helpers);
    for (unsigned i = 0; i < helpers; ++i) pool.emplace_back(work);
    work();
    for (auto& t : pool) t.join();
    if (failure) std::rethrow_exception(failure);
    for (const BadCount& b : bad)
        if (b.problem != CountProblem::none)
            throw DataError(count_error_message(matrix_position(names, b.row, b.column),
                                                describe_number(b.value), b.problem));
}

void fit_dense_block(const ShapeFunctions& f, const DenseCounts& m,
                     const std::vector<std::uint8_t>& groups, const EstimateRequest& request,
                     std::size_t first, std::size_t last, BadCount& bad, ShapeEstimate* out) {
    std::vector<std::int32_t> row(m.columns);
    CountHistogram histogram;
    for (std::size_t i = first; i < last; ++i) {
        const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(i) * m.row_stride;
        for (std::size_t j = 0; j < m.columns; ++j) {
            double v = 0;
            const CountProblem problem =
                read_count(m.data, m.type, at + static_cast<std::ptrdiff_t>(j) * m.column_stride,
                           m.int32_min_is_missing, row[j], v);
            if (problem != CountProblem::none) {
                bad = {i, j, v, problem};
                return;
            }
        }
        out[i] = estimate_row(f, row.data(), groups.data(), m.columns, request, histogram);
    }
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

std::vector<ShapeEstimate> estimate_rows(const ShapeFunctions& f, const DenseCounts& m,
                                         const std::vector<std::uint8_t>& group_of_column,
                                         const EstimateRequest& request, unsigned threads,
                                         const MatrixNames& names, const InterruptCheck&) {
    std::array<std::int64_t, 3> sizes{};
    check_columns(m.columns, group_of_column, sizes);
    std::vector<ShapeEstimate> fits(m.rows);
    run_blocks(m.rows, threads, [&](std::size_t first, std::size_t last, BadCount& bad) {
        fit_dense_block(f, m, group_of_column, request, first, last, bad, fits.data());
    }, names);
    return fits;
}

std::vector<ShapeEstimate> estimate_rows(const ShapeFunctions& f, const SparseColumnCounts& m,
                                         const std::vector<std::uint8_t>& group_of_column,
                                         const EstimateRequest& request, unsigned threads,
                                         const MatrixNames& names, const InterruptCheck&) {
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
    run_blocks(m.rows, threads, [&](std::size_t first, std::size_t last, BadCount&) {
        std::vector<std::int32_t> row(m.columns, 0);
        CountHistogram histogram;
        for (std::size_t i = first; i < last; ++i) {
            for (std::size_t e = row_start[i]; e < row_start[i + 1]; ++e) row[column_of[e]] = value_of[e];
            fits[i] = estimate_row(f, row.data(), group_of_column.data(), m.columns, request, histogram);
            for (std::size_t e = row_start[i]; e < row_start[i + 1]; ++e) row[column_of[e]] = 0;
        }
    }, names);
    return fits;
}

namespace {

std::vector<ShapeFit> fits_of(std::vector<ShapeEstimate>&& estimates) {
    std::vector<ShapeFit> fits(estimates.size());
    for (std::size_t i = 0; i < fits.size(); ++i) fits[i] = estimates[i].fit;
    return fits;
}

}  // namespace

std::vector<ShapeFit> fit_rows(const ShapeFunctions& f, const DenseCounts& m,
                               const std::vector<std::uint8_t>& group_of_column,
                               EstimationMethod method, unsigned threads,
                               const MatrixNames& names) {
    return fits_of(estimate_rows(f, m, group_of_column, EstimateRequest{method, nullptr}, threads, names));
}

std::vector<ShapeFit> fit_rows(const ShapeFunctions& f, const SparseColumnCounts& m,
                               const std::vector<std::uint8_t>& group_of_column,
                               EstimationMethod method, unsigned threads,
                               const MatrixNames& names) {
    return fits_of(estimate_rows(f, m, group_of_column, EstimateRequest{method, nullptr}, threads, names));
}

}  // namespace quorvane::host
