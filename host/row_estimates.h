// An estimate for every row of a count matrix held in memory (features in
// rows, samples in columns, one group per column), on several threads.
//
// Each row is checked, summarised and fitted exactly as a single estimate of
// its counts would be (the counts in column order, the groups of the
// columns), so a row gives the same bits as the command line's batch and as
// an estimate of that row alone. Rows are handed to the threads one at a
// time as they free up (row_runner.h), so a few heavy rows do not hold the
// rest back, with one result slot per row: the results are in input order
// and the same bits at any thread count.
#ifndef QUORVANE_HOST_ROW_ESTIMATES_H
#define QUORVANE_HOST_ROW_ESTIMATES_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "count_rules.h"
#include "count_histogram.h"
#include "estimation_method.h"
#include "interruption.h"
#include "shape_estimate.h"
#include "shape_fit.h"
#include "shape_functions.h"

namespace quorvane::host {

// A dense matrix at any strides (in elements, not bytes): element (i, j) is
// at data + i*row_stride + j*column_stride. R's matrices are column-major
// (row_stride 1), numpy's C-ordered arrays row-major.
struct DenseCounts {
    const void* data = nullptr;
    ElementType type = ElementType::float64;
    std::size_t rows = 0, columns = 0;
    std::ptrdiff_t row_stride = 0, column_stride = 0;
    // R's integer NA is INT32_MIN: read it as a missing count, not as a
    // negative one.
    bool int32_min_is_missing = false;
};

// A sparse matrix in compressed-column form (R's dgCMatrix): the entries of
// column j are values[col_start[j] .. col_start[j+1]) at rows row_index[...];
// entries not stored are 0. The rows are gathered once (a transposition of
// the stored entries), never as a dense matrix.
struct SparseColumnCounts {
    std::size_t rows = 0, columns = 0;
    const std::int32_t* col_start = nullptr;  // columns + 1 entries
    const std::int32_t* row_index = nullptr;
    const double* values = nullptr;
};

// Names for messages: the row's and the column's, or "" where there is none.
struct MatrixNames {
    std::function<std::string(std::size_t)> row;
    std::function<std::string(std::size_t)> column;
};

// "row 2 ('gene2'), column 5 ('S5')": where an entry is, 1-based, with the
// names where there are any; how every message about a matrix entry starts.
std::string matrix_position(const MatrixNames& names, std::size_t row, std::size_t column);

// One row as batch and the bindings' matrices estimate it: its counts in
// column order, the group code of each column, the fit and (request.level
// given) the profile summary, exactly as estimate_shape gives them for those
// counts alone. `scratch` is the caller's histogram storage, reused row
// after row, so that a worker allocates nothing once it has grown.
ShapeEstimate estimate_row(const ShapeFunctions& f, const std::int32_t* counts,
                           const std::uint8_t* group_of_column, std::size_t columns,
                           const EstimateRequest& request, CountHistogram& scratch);

// Every row of a matrix by estimate_row, on `threads` threads (0: one per
// core), the results in input order and the same bits at any thread count.
// group_of_column: one code 0, 1 or 2 per column (see code_groups). Throws
// DataError for a group vector whose length is not the number of columns,
// and for the first bad count in input order (row-major), naming its row
// and column (1-based, with their names): the same message at any thread
// count. `interrupted` is polled on the calling thread about every 50 ms
// (interruption.h, row_runner.h); when it says yes, the workers finish the
// row they hold, every thread is joined and Interrupted is thrown, with no
// result. A thread that cannot be started is no error: the rows go on with
// the threads that did start, at least the calling thread. Where the memory
// the rows need cannot be had, OutOfMemory (out_of_memory.h) says so: "not
// enough memory to estimate 2147483647 rows of 9 columns".
// `request.method` chooses the estimate (estimation_method.h); f is used by
// the library method only.
std::vector<ShapeEstimate> estimate_rows(const ShapeFunctions& f, const DenseCounts& m,
                                         const std::vector<std::uint8_t>& group_of_column,
                                         const EstimateRequest& request, unsigned threads,
                                         const MatrixNames& names = {},
                                         const InterruptCheck& interrupted = {});
std::vector<ShapeEstimate> estimate_rows(const ShapeFunctions& f, const SparseColumnCounts& m,
                                         const std::vector<std::uint8_t>& group_of_column,
                                         const EstimateRequest& request, unsigned threads,
                                         const MatrixNames& names = {},
                                         const InterruptCheck& interrupted = {});

}  // namespace quorvane::host

#endif
