#include "estimate_cost.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "interrupt.h"
#include "shape_fit.h"

namespace quorvane::cli {

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string format_seconds(double s) {
    char buf[64];
    if (s < 90)
        std::snprintf(buf, sizeof buf, "%.0f s", s);
    else if (s < 5400)
        std::snprintf(buf, sizeof buf, "%.0f min", s / 60);
    else
        std::snprintf(buf, sizeof buf, "%.1f h", s / 3600);
    return buf;
}

}  // namespace

double count_units(const std::vector<std::int32_t>& counts) noexcept {
    double units = 0;
    for (const std::int32_t y : counts)
        if (y > 0) units += y;
    return units;
}

EstimateCost measure_estimate_cost(const host::ShapeFunctions& f, const std::vector<std::int32_t>& counts,
                                   const host::GroupParameters& g) {
    EstimateCost cost;
    cost.units = count_units(counts);
    cost.terms = cost.units * kEvaluationsPerEstimate;
    const auto start = Clock::now();
    host::score_at(f, counts.data(), 0.01, g);
    cost.evaluation_seconds = seconds_since(start);
    cost.seconds = cost.evaluation_seconds * kEvaluationsPerEstimate;
    return cost;
}

std::string slow_estimate_message(const EstimateCost& cost, const std::string& what) {
    char buf[640];
    std::snprintf(buf, sizeof buf,
                  "quorvane: %s: the counts sum to %.3g, so the estimate sums about %.2g "
                  "terms (%.0f evaluations of the score, one term per unit of count, fewer with "
                  "the exact shortcuts); one evaluation took %.2g s here: about %s in all\n",
                  what.c_str(), cost.units, cost.terms, kEvaluationsPerEstimate, cost.evaluation_seconds,
                  format_seconds(cost.seconds).c_str());
    return buf;
}

struct ElapsedLine::State {
    double expected = 0;
    Clock::time_point start = Clock::now();
    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
    std::thread thread;

    void run() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            const double elapsed = seconds_since(start);
            std::fprintf(stderr, "\r%s of about %s\x1b[K", format_seconds(elapsed).c_str(),
                         format_seconds(expected).c_str());
            std::fflush(stderr);
            if (wake.wait_for(lock, std::chrono::milliseconds(500), [this] { return done; })) break;
        }
        std::fprintf(stderr, "\r\x1b[K");
        std::fflush(stderr);
    }
};

ElapsedLine::ElapsedLine(double expected_seconds) : state_(std::make_unique<State>()) {
    state_->expected = expected_seconds;
    try {
        state_->thread = std::thread([s = state_.get()] { s->run(); });
    } catch (const std::exception&) {
        // No thread to spare (a memory or process limit): the estimate runs
        // without its line, announced all the same.
        return;
    }
    set_progress_line_shown(true);
}

ElapsedLine::~ElapsedLine() {
    if (!state_->thread.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->done = true;
    }
    state_->wake.notify_one();
    state_->thread.join();
    set_progress_line_shown(false);
}

}  // namespace quorvane::cli
