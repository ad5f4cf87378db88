#include "batch_runner.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "delimited_text.h"
#include "group_summary.h"
#include "output_format.h"

namespace quorvane::host {

MatrixHeader read_matrix_header(LineSource& input, const std::string& source) {
    std::string_view line;
    while (input.next_line(line)) {
        if (!detail::is_skipped_line(line))
            return parse_matrix_header(line, source, input.lines_read());
    }
    throw InputError(source, 0, 0, "a header line: an ID column name, then the sample names",
                     "no data");
}

namespace {

using Clock = std::chrono::steady_clock;

struct Slot {
    std::string input;
    std::uint64_t first_line = 0;
    std::string output;
    std::uint64_t rows = 0;
    std::unique_ptr<InputError> error;
    bool ready = false;
};

class Pipeline {
public:
    Pipeline(LineSource& input, const std::string& source, const MatrixHeader& header,
             const SampleGroups& groups, const ShapeFunctions& functions,
             const OutputFunction& output, const BatchOptions& options)
        : input_(input),
          source_(source),
          header_(header),
          groups_(groups),
          functions_(functions),
          output_(output),
          options_(options),
          slots_(4 * std::size_t{options.threads} + 4),
          started_(Clock::now()) {}

    std::uint64_t run() {
        const unsigned helpers = options_.threads > 1 ? options_.threads - 1 : 0;
        std::vector<std::thread> pool;
        pool.reserve(helpers);
        for (unsigned i = 0; i < helpers; ++i) pool.emplace_back([this] { work(); });
        work();
        for (auto& t : pool) t.join();
        if (options_.progress) report_progress(true);
        if (error_) throw *error_;
        if (!header_written_) output_(batch_header());
        return rows_written_;
    }

private:
    void work() {
        MatrixRow row;
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            space_.wait(lock, [&] {
                return stop_ || end_of_input_ || next_read_ < next_write_ + slots_.size();
            });
            if (stop_ || end_of_input_) return;
            const std::uint64_t seq = next_read_;
            Slot& slot = slots_[seq % slots_.size()];
            bool got = false;
            try {
                got = input_.next_chunk(slot.input, options_.lines_per_chunk, slot.first_line);
            } catch (const InputError& e) {
                slot.error = std::make_unique<InputError>(e);
                slot.input.clear();
                slot.output.clear();
                slot.rows = 0;
                got = true;
                end_of_input_ = true;
            }
            if (!got) {
                end_of_input_ = true;
                space_.notify_all();
                return;
            }
            ++next_read_;
            lock.unlock();
            if (!slot.error) fit_chunk(slot, row);
            lock.lock();
            slot.ready = true;
            write_ready_chunks();
            space_.notify_all();
        }
    }

    // Parses and fits the chunk's rows into its output buffer, stopping at
    // the first bad row.
    void fit_chunk(Slot& slot, MatrixRow& row) const {
        slot.output.clear();
        slot.rows = 0;
        const std::size_t samples = header_.samples.size();
        try {
            detail::for_each_line(slot.input, slot.first_line,
                                  [&](std::string_view line, std::uint64_t number) {
                if (detail::is_skipped_line(line)) return;
                parse_matrix_row(line, number, header_, source_, row);
                std::array<std::int64_t, 3> sums{};
                for (std::size_t i = 0; i < samples; ++i)
                    sums[groups_.group_of_column[i]] += row.counts[i];
                const GroupParameters g = group_parameters(
                    {groups_.sizes[0], groups_.sizes[1], groups_.sizes[2]}, sums);
                append_batch_row(slot.output, row.id, fit_shape(functions_, row.counts.data(), g));
                ++slot.rows;
            });
        } catch (const InputError& e) {
            slot.error = std::make_unique<InputError>(e);
        }
    }

    // With the lock held: writes every finished chunk that is next in order.
    void write_ready_chunks() {
        while (!stop_ && next_write_ < next_read_) {
            Slot& slot = slots_[next_write_ % slots_.size()];
            if (!slot.ready) break;
            // The header goes out with the first row, so that a run whose
            // first row is bad writes nothing at all.
            if (!header_written_ && !slot.output.empty()) {
                output_(batch_header());
                header_written_ = true;
            }
            output_(slot.output);
            rows_written_ += slot.rows;
            slot.ready = false;
            ++next_write_;
            if (slot.error) {
                error_ = std::move(slot.error);
                stop_ = true;
            }
        }
        if (options_.progress) report_progress(false);
    }

    void report_progress(bool final) {
        const auto now = Clock::now();
        if (!final && now - last_report_ < std::chrono::milliseconds(250)) return;
        last_report_ = now;
        const double seconds = std::chrono::duration<double>(now - started_).count();
        const double rate = seconds > 0 ? static_cast<double>(rows_written_) / seconds : 0.0;
        char left[48] = "";
        const std::uint64_t done_bytes = input_.bytes_consumed();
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
    const ShapeFunctions& functions_;
    const OutputFunction& output_;
    const BatchOptions& options_;

    std::mutex mutex_;
    std::condition_variable space_;
    std::vector<Slot> slots_;
    std::uint64_t next_read_ = 0, next_write_ = 0;
    bool end_of_input_ = false, stop_ = false, header_written_ = false;
    std::unique_ptr<InputError> error_;
    std::uint64_t rows_written_ = 0;
    Clock::time_point started_, last_report_{};
};

}  // namespace

std::uint64_t run_batch(LineSource& input, const std::string& source,
                        const MatrixHeader& header, const SampleGroups& groups,
                        const ShapeFunctions& functions, const OutputFunction& output,
                        const BatchOptions& options) {
    BatchOptions o = options;
    if (o.threads == 0) o.threads = 1;
    if (o.lines_per_chunk == 0) o.lines_per_chunk = 1;
    Pipeline pipeline(input, source, header, groups, functions, output, o);
    return pipeline.run();
}

}  // namespace quorvane::host
