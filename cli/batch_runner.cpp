#include "batch_runner.h"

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
          started_(Clock::now()) {}

    BatchResult run() {
        const unsigned helpers = options_.threads > 1 ? options_.threads - 1 : 0;
        std::vector<std::thread> pool;
        pool.reserve(helpers);
        for (unsigned i = 0; i < helpers; ++i) pool.emplace_back([this] { work(); });
        work();
        for (auto& t : pool) t.join();
        if (options_.progress) report_progress(true);
        if (failure_) std::rethrow_exception(failure_);
        if (error_) throw *error_;
        if (!header_written_) output_(batch_header(options_.interval != nullptr));
        BatchResult result;
        result.rows = rows_written_;
        result.repeated_names_note = host::repeated_names_note(
            ids_.size(), [this](std::size_t i) { return std::string_view(ids_[i]); });
        return result;
    }

private:
    // Take the next chunk (input lock), fit it (no lock), hand it to the
    // writer (output lock). The two locks are separate so that reading and
    // writing never wait for each other.
    void work() {
        try {
            work_on_chunks();
        } catch (...) {
            // A failure that is not bad data (the output cannot be written,
            // memory ran out) stops every worker and reaches the caller.
            std::lock_guard<std::mutex> out(output_mutex_);
            if (!failure_) failure_ = std::current_exception();
            stop_.store(true, std::memory_order_release);
            window_.notify_one();
        }
    }

    void work_on_chunks() {
        MatrixRow row;
        host::CountHistogram histogram;
        for (;;) {
            Slot* slot = nullptr;
            {
                std::lock_guard<std::mutex> in(input_mutex_);
                if (stop_.load(std::memory_order_acquire) || end_of_input_) return;
                const std::uint64_t seq = next_read_;
                if (seq >= next_write_.load(std::memory_order_acquire) + slots_.size()) {
                    // The window is full: wait until the writer frees the
                    // slot this chunk goes in. Only the holder of the input
                    // lock ever waits here.
                    std::unique_lock<std::mutex> out(output_mutex_);
                    window_.wait(out, [&] {
                        return stop_.load(std::memory_order_relaxed) ||
                               seq < next_write_.load(std::memory_order_relaxed) + slots_.size();
                    });
                    if (stop_.load(std::memory_order_relaxed)) return;
                }
                slot = &slots_[seq % slots_.size()];
                bool got = false;
                try {
                    got = input_.next_block(slot->input, options_.chunk_bytes);
                } catch (const InputError& e) {
                    slot->error = std::make_unique<InputError>(e);
                    slot->input.clear();
                    slot->output.clear();
                    slot->rows = 0;
                    got = true;
                    end_of_input_ = true;
                }
                if (!got) {
                    end_of_input_ = true;
                    return;
                }
                ++next_read_;
                bytes_read_.store(input_.bytes_consumed(), std::memory_order_relaxed);
            }
            if (!slot->error) fit_chunk(*slot, row, histogram);
            std::lock_guard<std::mutex> out(output_mutex_);
            slot->ready = true;
            write_ready_chunks();
        }
    }

    // Parses and fits the chunk's rows into its output buffer, stopping at
    // the first bad row. Lines are numbered from 1 within the chunk; the
    // writer, which knows where the chunk starts, turns an error's line
    // number into the file's. Each row is the host's row estimate, as the
    // bindings' matrices make it, in the worker's own histogram storage (no
    // allocation once it has grown).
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
                const host::EstimateRequest request{options_.method, options_.interval};
                const host::ShapeEstimate e =
                    host::estimate_row(functions_, row.counts.data(), groups_.group_of_count.data(),
                                       row.counts.size(), request, histogram);
                append_batch_row(slot.output, row.id, e.fit, e.profiled ? &e.profile : nullptr);
                slot.ids.push_back(row.id);
                ++slot.rows;
            });
        } catch (const InputError& e) {
            slot.error = std::make_unique<InputError>(e);
        }
    }

    // With the output lock held: writes every finished chunk that is next
    // in order, then lets a reader waiting for a free slot go on.
    void write_ready_chunks() {
        const std::uint64_t before = next_write_.load(std::memory_order_relaxed);
        std::uint64_t next = before;
        while (!stop_.load(std::memory_order_relaxed)) {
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
                    e.source(), e.line() == 0 ? 0 : next_line_ + e.line() - 1, e.column(),
                    e.expected(), e.found(), e.row_id());
                slot.error.reset();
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
        const double rate = seconds > 0 ? static_cast<double>(rows_written_) / seconds : 0.0;
        char left[48] = "";
        const std::uint64_t done_bytes = bytes_read_.load(std::memory_order_relaxed);
        if (!final && options_.input_bytes > 0 && done_bytes > 0 && done_bytes <= options_.input_bytes) {
            const double fraction = static_cast<double>(done_bytes) /
                                    static_cast<double>(options_.input_bytes);
            std::snprintf(left, sizeof left, ", %.0f s left", seconds * (1.0 / fraction - 1.0));
        }
        std::fprintf(stderr, "\r%llu rows, %.0f rows/s%s\x1b[K%s",
                     static_cast<unsigned long long>(rows_written_), rate, left,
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
    std::atomic<std::uint64_t> bytes_read_{0};  // for the progress line
    // Writing: the slots' ready flags, the next chunk to write, the error.
    std::mutex output_mutex_;
    std::condition_variable window_;
    std::atomic<std::uint64_t> next_write_{0};
    std::atomic<bool> stop_{false};
    bool header_written_ = false;
    std::exception_ptr failure_;
    std::uint64_t next_line_;  // line number of the next chunk's first line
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
    if (o.chunk_bytes == 0) o.chunk_bytes = 1;
    Pipeline pipeline(input, source, header, groups, functions, output, o);
    return pipeline.run();
}

}  // namespace quorvane::cli
