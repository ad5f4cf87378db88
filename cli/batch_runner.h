// `quorvane batch`: the estimate of every row of a count matrix, in input
// order, computed by a pool of threads over chunks of rows.
//
// The work is split by rows and their cost, not by bytes, since a row's
// cost has little to do with its length (a few heavy rows in 4 KB would
// share one chunk and one thread): each worker takes the next chunk of
// rows, about a millisecond's worth by the rows fitted so far (one row a
// chunk when rows are slow), under a lock that covers only the copy;
// parses and fits them (the library is reentrant, and each call has its
// own result) and formats them into the chunk's own buffer. Chunks are
// written strictly in input order, so the output is the same bytes at any
// thread count and any chunking. At most 4 chunks a thread (each of at most
// 64 KB of lines, or one longer line) are in flight, which bounds memory
// whatever the length of the input.
//
// The first bad row stops the run: every row before it is written, it and
// the rows after it are not, and its InputError is thrown, unless the rest
// of a compressed stream not checked whole shows it damaged
// (LineSource::check_rest), whose error is thrown instead. The TSV header is
// written with the first row (or at the end, for a matrix without rows), so
// a run that fails on its first row writes nothing.
#ifndef QUORVANE_CLI_BATCH_RUNNER_H
#define QUORVANE_CLI_BATCH_RUNNER_H

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "count_matrix_reader.h"
#include "estimation_method.h"
#include "library_loader.h"
#include "line_source.h"
#include "profile_likelihood.h"
#include "sample_groups.h"

namespace quorvane::cli {

struct BatchOptions {
    unsigned threads = 1;  // to start; fewer if the system cannot create them
    // Lines a worker takes at once; 0 (the default) chooses by the rows'
    // cost, as above.
    std::size_t chunk_rows = 0;
    // A progress line on stderr (rows, rows per second, time left), rewritten
    // in place; only wanted when stderr is a terminal.
    bool progress = false;
    std::uint64_t input_bytes = 0;  // for the time left; 0 if unknown
    // With a level: the columns lower, upper, lr, p of the profile interval
    // at that level and the test of overdispersion, after the outcome.
    const host::ProfileLevel* interval = nullptr;
    // Which estimate every row gets; `functions` are used by the library's
    // method only.
    host::EstimationMethod method = host::EstimationMethod::mle;
    // Where notes go as they arise, each a whole line "quorvane: ...\n" for
    // standard error: threads that could not be started, a row forecast to
    // be slow. Called from any thread, possibly at once.
    std::function<void(const std::string&)> note;
};

// Receives the output in order, in pieces.
using OutputFunction = std::function<void(std::string_view)>;

struct BatchResult {
    std::uint64_t rows = 0;  // written
    // "" or the host's one note about repeated feature IDs (feature_names.h),
    // for standard error: every row is estimated and named as given.
    std::string repeated_names_note;
};

// Fits every remaining row of `input` and writes the TSV header and one row
// per feature to `output`. The IDs of the rows are kept until the end, to
// find those that repeat.
BatchResult run_batch(LineSource& input, const std::string& source,
                        const MatrixHeader& header, const SampleGroups& groups,
                        const host::ShapeFunctions& functions, const OutputFunction& output,
                        const BatchOptions& options);

}  // namespace quorvane::cli

#endif
