#include "batch_runner.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "delimited_text.h"
#include "estimate_cost.h"
#include "group_summary.h"
#include "message_text.h"
#include "feature_names.h"
#include "count_histogram.h"
#include "output_format.h"
#include "row_estimates.h"
#include "shape_estimate.h"

namespace quorvane::cli {

namespace {

using Clock = std::chrono::steady_clock;

struct Slot {
    std::string input;
    std::uint64_t lines = 0;  // lines in input, counted by the worker
    std::string output;
    std::vector<std::string> ids;  // of the rows in output
    std::uint64_t rows = 0;
    std::unique_ptr<InputError> error;
    bool error_line_in_file = false;  // its line counts from the file's start, not the chunk's
    bool ready = false;
};

class Pipeline {
public:
    Pipeline(LineSource& input, const std::string& source, const MatrixHeader& header,
             const SampleGroups& groups, const host::ShapeFunctions& functions,
             const OutputFunction& output, const BatchOptions& options)
        : input_(input),
          source_(source),
          header_(header),
          groups_(groups),
          functions_(functions),
          output_(output),
          options_(options),
          slots_(4 * std::size_t{options.threads} + 4),
          next_line_(input.lines_read() + 1),
          first_line_(next_line_),
          started_(Clock::now()) {}

    BatchResult run() {
        // A thread that cannot be created (a memory cap such as ulimit -v,
        // a limit on processes) leaves the run to the threads there are:
        // the calling thread always works, and the output is the same bytes
        // at any thread count.
        const unsigned helpers = options_.threads > 1 ? options_.threads - 1 : 0;
        std::vector<std::thread> pool;
        std::string failure;
        try {
            pool.reserve(helpers);
            for (unsigned i = 0; i < helpers; ++i) pool.emplace_back([this, i] { work(i + 1); });
        } catch (const std::exception& e) {
            failure = e.what();
        }
        if (!failure.empty()) {
            // What failed was most likely memory (each thread's stack, and
            // the allocator's arena, count against an address-space cap),
            // and the rows need some too: keep half of the threads started
            // and end the others, which frees their stacks.
            const std::size_t started = pool.size() + 1;
            const std::size_t kept = started > 1 ? started / 2 : 1;
            workers_.store(kept, std::memory_order_release);
            for (std::size_t i = kept - 1; i < pool.size(); ++i) pool[i].join();
            pool.resize(kept - 1);
            if (options_.note)
                options_.note("quorvane: note: batch: could start only " + std::to_string(started) +
                              " of " + std::to_string(options_.threads) + " threads (" + failure +
                              "); going on with " + std::to_string(kept) + "\n");
        }
        work(0);
        for (auto& t : pool) t.join();
        {
            // What the gate held back, once every worker is done.
            std::lock_guard<std::mutex> out(output_mutex_);
            may_write_ = true;
            write_ready_chunks();
        }
        if (options_.progress) report_progress(true);
        if (failure_) std::rethrow_exception(failure_);
        if (error_) {
            // A compressed stream that was not checked whole (a pipe) may
            // be damaged where the bad row is: corrupt deflate data
            // decompresses to wrong text until its checksum fails. With
            // every worker stopped, the rest of it is read, so that the
            // damage, the cause, is what is reported.
            input_.check_rest();
            throw *error_;
        }
        if (!header_written_) output_(batch_header(options_.interval != nullptr));
        BatchResult result;
        result.rows = rows_written_;
        result.repeated_names_note = host::repeated_names_note(
            ids_.size(), [this](std::size_t i) { return std::string_view(ids_[i]); });
        return result;
    }

private:
    // The next chunk's whole lines, '\n' included, in slot.input (with the
    // input lock held); a failure of the input in slot.error. False at the
    // end. The chunk is options_.chunk_rows lines,
    // or by default as many as the rows fitted so far say take about
    // kChunkNanoseconds (at most kMaxChunkRows, and no more lines once it
    // holds kMaxChunkBytes): cheap rows go many to a chunk, so that taking
    // and writing them costs nothing beside fitting them, and rows that are
    // slow go one to a chunk, so that every thread gets some.
    bool take_rows(Slot& slot) {
        std::size_t rows = options_.chunk_rows;
        if (rows == 0) {
            const std::uint64_t per_row = row_nanoseconds_.load(std::memory_order_relaxed);
            rows = per_row == 0 ? 1 : std::clamp<std::uint64_t>(kChunkNanoseconds / per_row, 1, kMaxChunkRows);
        }
        std::string& text = slot.input;
        text.clear();
        try {
            for (std::size_t k = 0; k < rows && text.size() < kMaxChunkBytes; ++k) {
                if (!input_.next_block(line_, 1)) return k > 0;
                text += line_;
                ++lines_taken_;
            }
        } catch (const InputError& e) {
            // The input itself failed (a damaged stream, a line over the
            // limit): the lines before it are the chunk, and the error comes
            // after them, its line (1 for the line next_block was after)
            // counted from the file's start.
            slot.error = std::make_unique<InputError>(
                e.source(), e.line() == 0 ? 0 : first_line_ + lines_taken_ + e.line() - 1,
                e.column(), e.expected(), e.found(), e.row_id());
            slot.error_line_in_file = true;
        }
        return true;
    }

    // Take the next chunk (input lock), fit it (no lock), hand it to the
    // writer (output lock). The two locks are separate so that reading and
    // writing never wait for each other. Worker `index` (0: the calling
    // thread) works until the input ends, the run stops, or the workers are
    // fewer than index + 1.
    void work(std::size_t index) {
        try {
            work_on_chunks(index);
        } catch (...) {
            // A failure that is not bad data (the output cannot be written,
            // memory ran out) stops every worker and reaches the caller.
            std::lock_guard<std::mutex> out(output_mutex_);
            if (!failure_) failure_ = std::current_exception();
            stop_.store(true, std::memory_order_release);
            window_.notify_one();
        }
    }

    void work_on_chunks(std::size_t index) {
        MatrixRow row;
        host::CountHistogram histogram;
        for (;;) {
            Slot* slot = nullptr;
            {
                std::lock_guard<std::mutex> in(input_mutex_);
                if (stop_.load(std::memory_order_acquire) || end_of_input_ ||
                    index >= workers_.load(std::memory_order_acquire))
                    return;
                const std::uint64_t seq = next_read_;
                if (seq >= next_write_.load(std::memory_order_acquire) + slots_.size()) {
                    // The window is full: wait until the writer frees the
                    // slot this chunk goes in (opening the output first, if
                    // nothing was written yet). Only the holder of the input
                    // lock ever waits here.
                    std::unique_lock<std::mutex> out(output_mutex_);
                    if (!may_write_) {
                        may_write_ = true;
                        write_ready_chunks();
                    }
                    window_.wait(out, [&] {
                        return stop_.load(std::memory_order_relaxed) ||
                               seq < next_write_.load(std::memory_order_relaxed) + slots_.size();
                    });
                    if (stop_.load(std::memory_order_relaxed)) return;
                }
                slot = &slots_[seq % slots_.size()];
                slot->error.reset();
                slot->error_line_in_file = false;
                const bool got = take_rows(*slot);
                if (slot->error) {
                    end_of_input_ = true;
                    if (!may_write_) {
                        // The input failed before anything was written: the
                        // rows before it are not written either, as for a
                        // damaged short input.
                        std::lock_guard<std::mutex> out(output_mutex_);
                        error_ = std::move(slot->error);
                        stop_.store(true, std::memory_order_release);
                        window_.notify_one();
                        return;
                    }
                }
                if (!got) {
                    end_of_input_ = true;
                    open_output();
                    return;
                }
                ++next_read_;
                bytes_read_.store(input_.bytes_consumed(), std::memory_order_relaxed);
                if (end_of_input_ || input_.bytes_consumed() >= kFirstOutputBytes) open_output();
            }
            const auto start = Clock::now();
            fit_chunk(*slot, row, histogram);
            learn_row_cost(Clock::now() - start, slot->rows);
            std::lock_guard<std::mutex> out(output_mutex_);
            slot->ready = true;
            write_ready_chunks();
        }
    }

    // Parses and fits the chunk's rows into its output buffer, stopping at
    // the first bad row (which comes before any failure of the input after
    // the chunk, already in slot.error). Lines are numbered from 1 within
    // the chunk; the writer, which knows where the chunk starts, turns a
    // bad row's line number into the file's. Each row is the host's row
    // estimate, as the bindings' matrices make it, in the worker's own
    // histogram storage (no allocation once it has grown).
    void fit_chunk(Slot& slot, MatrixRow& row, host::CountHistogram& histogram) const {
        slot.output.clear();
        slot.ids.clear();
        slot.rows = 0;
        slot.lines = 0;
        try {
            detail::for_each_line(slot.input, 1,
                                  [&](std::string_view line, std::uint64_t number) {
                slot.lines = number;
                if (detail::is_skipped_line(line)) return;
                parse_matrix_row(line, number, header_, source_, row, &groups_.group_of_column);
                if (options_.method == host::EstimationMethod::library) announce_if_slow(row);
                const host::EstimateRequest request{options_.method, options_.interval};
                const host::ShapeEstimate e =
                    host::estimate_row(functions_, row.counts.data(), groups_.group_of_count.data(),
                                       row.counts.size(), request, histogram);
                append_batch_row(slot.output, row.id, e.fit, e.profiled ? &e.profile : nullptr);
                slot.ids.push_back(row.id);
                ++slot.rows;
                rows_done_.fetch_add(1, std::memory_order_relaxed);
            });
        } catch (const InputError& e) {
            // A bad row, before any failure of the input after the chunk.
            slot.error = std::make_unique<InputError>(e);
            slot.error_line_in_file = false;
        }
    }

    // Lets the writer start (with the input lock held). Nothing is written
    // until the first kFirstOutputBytes of the input have been read (or all
    // of it, or the window is full): a short input whose stream turns out
    // damaged (a cut or corrupt gzip member) is then an error with no rows
    // printed before it, as when whole 4 KB chunks were taken.
    void open_output() {
        std::lock_guard<std::mutex> out(output_mutex_);
        may_write_ = true;
    }

    // Folds a chunk's time per row into the running figure take_rows uses:
    // a mean that follows the recent chunks (each counts 1/8).
    void learn_row_cost(Clock::duration took, std::uint64_t rows) {
        if (rows == 0) return;
        const auto ns = static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(took).count());
        const std::uint64_t per_row = std::max<std::uint64_t>(1, ns / rows);
        std::uint64_t old = row_nanoseconds_.load(std::memory_order_relaxed);
        const std::uint64_t next = old == 0 ? per_row : old - old / 8 + per_row / 8;
        row_nanoseconds_.compare_exchange_strong(old, next, std::memory_order_relaxed);
    }

    // A row whose library estimate is forecast to be slow is announced
    // before it starts, as `estimate` announces one: its counts' sum is
    // what the library's cost grows with (estimate_cost.h), and one such
    // row can hold back the output behind it. The maximum-likelihood fit
    // needs no forecast: its cost grows with the row's distinct counts, at
    // most its columns, the same for every row.
    void announce_if_slow(const MatrixRow& row) const {
        if (!options_.note || count_units(row.counts) < kNeverSlowUnits) return;
        const host::GroupParameters g = host::summarise_groups(
            row.counts.data(), groups_.group_of_count.data(), row.counts.size());
        const EstimateCost cost = measure_estimate_cost(functions_, row.counts, g);
        if (cost.seconds > kSlowEstimateSeconds)
            options_.note(slow_estimate_message(cost, "row " + host::describe_field(row.id)));
    }

    // With the output lock held: writes every finished chunk that is next
    // in order, then lets a reader waiting for a free slot go on.
    void write_ready_chunks() {
        const std::uint64_t before = next_write_.load(std::memory_order_relaxed);
        std::uint64_t next = before;
        while (may_write_ && !stop_.load(std::memory_order_relaxed)) {
            Slot& slot = slots_[next % slots_.size()];
            if (!slot.ready) break;
            // The header goes out with the first row, so that a run whose
            // first row is bad writes nothing at all.
            if (!header_written_ && !slot.output.empty()) {
                output_(batch_header(options_.interval != nullptr));
                header_written_ = true;
            }
            output_(slot.output);
            rows_written_ += slot.rows;
            for (std::string& id : slot.ids) ids_.push_back(std::move(id));
            slot.ready = false;
            ++next;
            if (slot.error) {
                const InputError& e = *slot.error;
                error_ = std::make_unique<InputError>(
                    e.source(),
                    e.line() == 0 || slot.error_line_in_file ? e.line() : next_line_ + e.line() - 1,
                    e.column(), e.expected(), e.found(), e.row_id());
                slot.error.reset();
                slot.error_line_in_file = false;
                stop_.store(true, std::memory_order_release);
            }
            next_line_ += slot.lines;
        }
        next_write_.store(next, std::memory_order_release);
        if (next != before || stop_.load(std::memory_order_relaxed)) window_.notify_one();
        if (options_.progress) report_progress(false);
    }

    void report_progress(bool final) {
        const auto now = Clock::now();
        if (!final && now - last_report_ < std::chrono::milliseconds(250)) return;
        last_report_ = now;
        const double seconds = std::chrono::duration<double>(now - started_).count();
        // Rows finished, not rows written: a slow row holds back the output
        // behind it, not the count of the work done.
        const std::uint64_t done = final ? rows_written_ : rows_done_.load(std::memory_order_relaxed);
        const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0.0;
        char left[48] = "";
        const std::uint64_t done_bytes = bytes_read_.load(std::memory_order_relaxed);
        if (!final && options_.input_bytes > 0 && done_bytes > 0 && done_bytes <= options_.input_bytes) {
            const double fraction = static_cast<double>(done_bytes) /
                                    static_cast<double>(options_.input_bytes);
            std::snprintf(left, sizeof left, ", %.0f s left", seconds * (1.0 / fraction - 1.0));
        }
        std::fprintf(stderr, "\r%llu rows, %.0f rows/s%s\x1b[K%s",
                     static_cast<unsigned long long>(done), rate, left,
                     final ? "\n" : "");
        std::fflush(stderr);
    }

    LineSource& input_;
    const std::string& source_;
    const MatrixHeader& header_;
    const SampleGroups& groups_;
    const host::ShapeFunctions& functions_;
    const OutputFunction& output_;
    const BatchOptions& options_;

    std::vector<Slot> slots_;
    // Reading: the input, the next chunk's number, the end.
    std::mutex input_mutex_;
    std::uint64_t next_read_ = 0;
    bool end_of_input_ = false;
    static constexpr std::uint64_t kChunkNanoseconds = 1000000;  // 1 ms of fitting
    static constexpr std::uint64_t kMaxChunkRows = 1024;
    static constexpr std::size_t kMaxChunkBytes = 1 << 16;
    static constexpr std::uint64_t kFirstOutputBytes = 4096;
    std::string line_;  // one line taken, before it joins its chunk
    std::uint64_t lines_taken_ = 0;  // from the input, after the header
    std::atomic<std::uint64_t> row_nanoseconds_{0};  // per row, lately; 0 before the first chunk
    std::atomic<std::size_t> workers_{static_cast<std::size_t>(-1)};  // fewer if threads failed
    std::atomic<std::uint64_t> bytes_read_{0};  // for the progress line
    mutable std::atomic<std::uint64_t> rows_done_{0};  // fitted, for the progress line
    // Writing: the slots' ready flags, the next chunk to write, the error.
    std::mutex output_mutex_;
    std::condition_variable window_;
    std::atomic<std::uint64_t> next_write_{0};
    std::atomic<bool> stop_{false};
    bool header_written_ = false;
    bool may_write_ = false;  // see open_output
    std::exception_ptr failure_;
    std::uint64_t next_line_;  // line number of the next chunk's first line
    std::uint64_t first_line_;  // of the first line after the header
    std::unique_ptr<InputError> error_;
    std::uint64_t rows_written_ = 0;
    std::vector<std::string> ids_;  // of the rows written, in order
    Clock::time_point started_, last_report_{};
};

}  // namespace

BatchResult run_batch(LineSource& input, const std::string& source,
                        const MatrixHeader& header, const SampleGroups& groups,
                        const host::ShapeFunctions& functions, const OutputFunction& output,
                        const BatchOptions& options) {
    BatchOptions o = options;
    if (o.threads == 0) o.threads = 1;
    Pipeline pipeline(input, source, header, groups, functions, output, o);
    return pipeline.run();
}

}  // namespace quorvane::cli
