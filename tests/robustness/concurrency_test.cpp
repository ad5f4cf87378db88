// Both functions called from many threads at once, on different inputs, give
// the bits one thread gets. The library promises no global or static data;
// a hidden scratch buffer or cache shared between calls would show here as a
// changed result, and under ThreadSanitizer as a reported race.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "platform.h"
#include "quorvane.h"

namespace {

struct Case {
    std::vector<int32_t> counts;
    double mu[3];
    int32_t n[3];
    double theta;  // where the score is evaluated
};

struct Result {
    double score, estimate;
};

uint64_t bits(double x) { return quorvane::to_bits(x); }

Result run(const Case& c) {
    Result r{0, 0};
    erste_Abl_func(&r.score, c.counts.data(), c.theta, c.mu[0], c.mu[1], c.mu[2], c.n[0], c.n[1], c.n[2],
                   static_cast<int32_t>(c.counts.size()));
    newton_Shape(c.counts.data(), &c.mu[0], &c.mu[1], &c.mu[2], &c.n[0], &c.n[1], &c.n[2], &r.estimate);
    return r;
}

// Gamma-Poisson samples with their group means, plus inputs that end in each
// of the estimator's other outcomes (+inf, the 0.0 boundary, NaN).
std::vector<Case> make_cases() {
    std::mt19937_64 rng(7);
    std::vector<Case> cases;
    for (int i = 0; i < 24; ++i) {
        const double shape = std::pow(10.0, std::uniform_real_distribution<>(-1, 1.5)(rng));
        Case c{{}, {}, {}, std::pow(10.0, std::uniform_real_distribution<>(-2, 3)(rng))};
        for (int k = 0; k < 3; ++k) {
            const double mean = std::pow(10.0, std::uniform_real_distribution<>(-0.5, 2)(rng));
            std::gamma_distribution<> rate(shape, mean / shape);
            c.n[k] = 10 + 7 * i % 40;
            int64_t sum = 0;
            for (int j = 0; j < c.n[k]; ++j) {
                c.counts.push_back(static_cast<int32_t>(std::poisson_distribution<int64_t>(rate(rng))(rng)));
                sum += c.counts.back();
            }
            c.mu[k] = static_cast<double>(sum) / c.n[k];
        }
        cases.push_back(c);
    }
    cases.push_back({{2, 2, 2, 2, 2, 2}, {2, 2, 2}, {2, 2, 2}, 3.0});                 // +inf
    cases.push_back({std::vector<int32_t>(9, 0), {1, 2, 3}, {3, 3, 3}, 0.5});          // 0.0
    cases.push_back({{4, 0, 1}, {-3, 1, 1}, {1, 1, 1}, 1.0});                          // NaN scores
    return cases;
}

TEST(Concurrency, ManyThreadsGiveTheBitsOfOne) {
    const std::vector<Case> cases = make_cases();
    std::vector<Result> expected;
    for (const Case& c : cases) expected.push_back(run(c));
    ASSERT_EQ(expected[cases.size() - 3].estimate, std::numeric_limits<double>::infinity());
    ASSERT_EQ(expected[cases.size() - 2].estimate, 0.0);
    ASSERT_TRUE(std::isnan(expected[cases.size() - 1].score));

    const int threads = 16;
    const int rounds = 3;
    const size_t n = cases.size();
    std::vector<std::vector<Result>> got(threads, std::vector<Result>(rounds * n));
    std::atomic<int> ready{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            // Start together, then walk the cases from a different place and
            // with a different stride in each thread, so that at any moment
            // the threads are on different inputs (and sometimes the same).
            ready.fetch_add(1);
            while (ready.load() < threads) std::this_thread::yield();
            const size_t stride = (t % 2 == 0) ? 1 : n - 1;
            for (int r = 0; r < rounds; ++r)
                for (size_t i = 0; i < n; ++i) {
                    const size_t k = (t + i * stride + r) % n;
                    got[t][r * n + k] = run(cases[k]);
                }
        });
    }
    for (std::thread& th : pool) th.join();

    for (int t = 0; t < threads; ++t)
        for (int r = 0; r < rounds; ++r)
            for (size_t k = 0; k < n; ++k) {
                const Result& g = got[t][r * n + k];
                ASSERT_EQ(bits(g.score), bits(expected[k].score)) << "thread " << t << ", case " << k;
                ASSERT_EQ(bits(g.estimate), bits(expected[k].estimate)) << "thread " << t << ", case " << k;
            }
}

}  // namespace
