// The rows of a matrix on threads: every row worked once whatever the
// threads do, interrupts seen on the calling thread only and ending the
// call with every thread joined, threads that cannot be started costing
// speed and never the process.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "estimation_method.h"
#include "interruption.h"
#include "quorvane.h"
#include "row_estimates.h"
#include "row_runner.h"

namespace {

using namespace quorvane::host;

std::uint64_t bits(double x) {
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// A check that says yes at its k-th call (never for k = 0), and records
// whether any call came from another thread than the one that made it.
class CheckSayingYesAt {
public:
    explicit CheckSayingYesAt(int k) : k_(k), owner_(std::this_thread::get_id()) {}
    InterruptCheck check() {
        return [this] {
            if (std::this_thread::get_id() != owner_) from_other_thread_ = true;
            return ++calls_ == k_;
        };
    }
    int calls() const { return calls_; }
    bool from_other_thread() const { return from_other_thread_; }

private:
    int k_;
    int calls_ = 0;
    std::thread::id owner_;
    std::atomic<bool> from_other_thread_{false};
};

// A starter that fails as an exhausted process does from its k-th thread
// on (k = 0: no thread at all), counting the threads it did start.
struct FailingStarter {
    int fail_from;
    std::exception_ptr failure;
    int started = 0;
    ThreadStarter starter() {
        return [this](std::function<void()> body) {
            if (started >= fail_from) std::rethrow_exception(failure);
            ++started;
            return std::thread(std::move(body));
        };
    }
};

const std::exception_ptr kNoAddressSpace =
    std::make_exception_ptr(std::system_error(EAGAIN, std::generic_category(), "pthread_create"));
const std::exception_ptr kNoMemory = std::make_exception_ptr(std::bad_alloc());

// A task that marks each row it is given and takes `per_row` over it.
struct MarkRows {
    std::vector<std::atomic<int>> seen;
    std::chrono::microseconds per_row;
    MarkRows(std::size_t rows, std::chrono::microseconds cost) : seen(rows), per_row(cost) {}
    RowTask task() {
        return [this](RowQueue& queue) {
            std::size_t i;
            while (queue.next(i)) {
                if (per_row.count()) std::this_thread::sleep_for(per_row);
                seen[i].fetch_add(1);
            }
        };
    }
    bool each_once() const {
        for (const auto& s : seen)
            if (s.load() != 1) return false;
        return true;
    }
    std::size_t worked() const {
        std::size_t n = 0;
        for (const auto& s : seen) n += s.load() != 0;
        return n;
    }
};

TEST(RowRunner, EveryRowOnceWhenThreadsCannotBeStarted) {
    struct Case {
        const char* name;
        int fail_from;
        const std::exception_ptr* failure;
        bool with_check;
    };
    const Case cases[] = {
        {"no thread at all", 0, &kNoAddressSpace, false},
        {"no thread at all, with a check", 0, &kNoAddressSpace, true},
        {"the second thread", 1, &kNoAddressSpace, false},
        {"the second thread, with a check", 1, &kNoAddressSpace, true},
        {"the fourth thread, no memory", 3, &kNoMemory, false},
        {"none fails", 100, &kNoAddressSpace, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MarkRows rows(500, std::chrono::microseconds(0));
        FailingStarter start{c.fail_from, *c.failure};
        CheckSayingYesAt never(0);
        run_rows(rows.seen.size(), 8, rows.task(), c.with_check ? never.check() : InterruptCheck{},
                 start.starter());
        EXPECT_TRUE(rows.each_once());
        EXPECT_LE(start.started, c.fail_from);
        EXPECT_FALSE(never.from_other_thread());
    }
}

// The check says yes at its k-th call: the call ends with Interrupted after
// every thread is joined (nothing runs on after it, which the sanitizers
// would see), no later row is handed out, and every call was made on the
// calling thread, also where no worker thread could be started and the
// calling thread works the rows itself.
TEST(RowRunner, InterruptStopsTheRowsAndJoinsEveryThread) {
    struct Case {
        const char* name;
        unsigned threads;
        int fail_from;
    };
    const Case cases[] = {
        {"1 thread", 1, 100},
        {"4 threads", 4, 100},
        {"15 threads", 15, 100},
        {"no worker started", 4, 0},
    };
    for (const Case& c : cases)
        for (int k : {1, 3}) {
            SCOPED_TRACE(std::string(c.name) + ", yes at call " + std::to_string(k));
            // 20000 rows of 1 ms: far more work than k polls, at any of
            // these thread counts.
            MarkRows rows(20000, std::chrono::microseconds(1000));
            FailingStarter start{c.fail_from, kNoAddressSpace};
            CheckSayingYesAt check(k);
            EXPECT_THROW(run_rows(rows.seen.size(), c.threads, rows.task(), check.check(), start.starter()),
                         Interrupted);
            EXPECT_EQ(check.calls(), k);
            EXPECT_FALSE(check.from_other_thread());
            EXPECT_LT(rows.worked(), rows.seen.size());
        }
}

// A worker's error stops the others and reaches the caller after the join;
// so does an error from the check itself.
TEST(RowRunner, ErrorsReachTheCallerAfterEveryThreadIsJoined) {
    std::atomic<std::size_t> worked{0};
    const RowTask failing_at_row_10 = [&](RowQueue& queue) {
        std::size_t i;
        while (queue.next(i)) {
            if (i == 10) throw std::runtime_error("row 10");
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            ++worked;
        }
    };
    for (unsigned threads : {1u, 6u}) {
        worked = 0;
        EXPECT_THROW(run_rows(5000, threads, failing_at_row_10), std::runtime_error);
        EXPECT_LT(worked.load(), 4999u);
    }
    MarkRows rows(2000, std::chrono::microseconds(1000));
    const InterruptCheck throwing = [] () -> bool { throw std::runtime_error("check"); };
    EXPECT_THROW(run_rows(rows.seen.size(), 4, rows.task(), throwing), std::runtime_error);
}

// A stand-in for the library's estimator that takes about a millisecond a
// row: long enough for the calling thread to poll while rows remain.
std::atomic<int> slow_rows{0};
void slow_estimate(const std::int32_t*, const double*, const double*, const double*, const std::int32_t*,
                   const std::int32_t*, const std::int32_t*, double* result) QUORVANE_NOEXCEPT {
    std::this_thread::sleep_for(std::chrono::microseconds(1000));
    ++slow_rows;
    *result = 1.0;
}

// The library's estimator, a millisecond late each row.
void late_estimate(const std::int32_t* counts, const double* mu1, const double* mu2, const double* mu3,
                   const std::int32_t* n1, const std::int32_t* n2, const std::int32_t* n3,
                   double* result) QUORVANE_NOEXCEPT {
    std::this_thread::sleep_for(std::chrono::microseconds(1000));
    newton_Shape(counts, mu1, mu2, mu3, n1, n2, n3, result);
}

struct SmallMatrix {
    std::vector<double> values;
    std::vector<std::uint8_t> groups{0, 0, 1, 1, 2, 2};
    std::size_t rows;
    explicit SmallMatrix(std::size_t n) : values(n * 6), rows(n) {
        for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<double>((i * 7919) % 23);
    }
    DenseCounts view() const {
        return {values.data(), ElementType::float64, rows, 6, 6, 1, false};
    }
};

TEST(RowEstimates, InterruptEndsTheCallWithNoResult) {
    const ShapeFunctions slow{&erste_Abl_func, &slow_estimate};
    const SmallMatrix m(3000);
    for (unsigned threads : {1u, 5u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        slow_rows = 0;
        CheckSayingYesAt check(2);
        EXPECT_THROW(estimate_rows(slow, m.view(), m.groups, {EstimationMethod::library, nullptr}, threads,
                                   {}, check.check()),
                     Interrupted);
        EXPECT_EQ(check.calls(), 2);
        EXPECT_FALSE(check.from_other_thread());
        EXPECT_LT(slow_rows.load(), 3000);
    }
}

// A check that never says yes changes nothing: the same bits as without
// one, at one and several threads, dense and sparse. By the library's
// method each row takes over a millisecond, so the check is called while
// rows remain.
TEST(RowEstimates, CheckThatNeverSaysYesLeavesTheResults) {
    const ShapeFunctions linked{&erste_Abl_func, &newton_Shape};
    const ShapeFunctions late{&erste_Abl_func, &late_estimate};
    const SmallMatrix m(400);
    std::vector<std::int32_t> col_start{0}, row_index;
    std::vector<double> stored;
    for (std::size_t j = 0; j < 6; ++j) {
        for (std::size_t i = 0; i < m.rows; ++i)
            if (m.values[i * 6 + j] != 0) {
                row_index.push_back(static_cast<std::int32_t>(i));
                stored.push_back(m.values[i * 6 + j]);
            }
        col_start.push_back(static_cast<std::int32_t>(stored.size()));
    }
    const SparseColumnCounts sparse{m.rows, 6, col_start.data(), row_index.data(), stored.data()};
    const ProfileLevel level = profile_level(0.9);
    for (EstimationMethod method : {EstimationMethod::mle, EstimationMethod::library}) {
        const EstimateRequest request{method, &level};
        const std::vector<ShapeEstimate> plain = estimate_rows(linked, m.view(), m.groups, request, 1);
        for (unsigned threads : {1u, 4u}) {
            SCOPED_TRACE(std::string(method_name(method)) + ", " + std::to_string(threads) + " threads");
            CheckSayingYesAt never(0);
            const auto dense = estimate_rows(late, m.view(), m.groups, request, threads, {}, never.check());
            const auto from_sparse = estimate_rows(late, sparse, m.groups, request, threads, {}, never.check());
            if (method == EstimationMethod::library) EXPECT_GT(never.calls(), 0);
            EXPECT_FALSE(never.from_other_thread());
            ASSERT_EQ(dense.size(), plain.size());
            ASSERT_EQ(from_sparse.size(), plain.size());
            for (std::size_t i = 0; i < plain.size(); ++i)
                for (const auto* got : {&dense[i], &from_sparse[i]}) {
                    EXPECT_EQ(bits(got->fit.theta), bits(plain[i].fit.theta)) << i;
                    EXPECT_EQ(bits(got->fit.se), bits(plain[i].fit.se)) << i;
                    EXPECT_EQ(bits(got->profile.interval.lower), bits(plain[i].profile.interval.lower)) << i;
                    EXPECT_EQ(bits(got->profile.interval.upper), bits(plain[i].profile.interval.upper)) << i;
                    EXPECT_EQ(bits(got->profile.test.p_value), bits(plain[i].profile.test.p_value)) << i;
                    EXPECT_EQ(got->fit.outcome, plain[i].fit.outcome) << i;
                }
        }
    }
}

}  // namespace
