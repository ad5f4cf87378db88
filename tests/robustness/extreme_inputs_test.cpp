// Inputs at and beyond the edges of the data model: counts and sizes at the
// 32-bit limits, totals that wrap, means and theta of 0, negative, subnormal,
// infinite and NaN. The library checks none of them; each must give the value
// IEEE arithmetic on the definition gives, which every row states with why.
//
//   S = ((N1*L1 + D) + N2*L2) + N3*L3,  Lk = log(theta/(theta + muk)),
//   D = sum over counts y > 0 of sum_{j<y} 1/(theta + j).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "plain_reference.h"
#include "platform.h"
#include "quorvane.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
const double kDenormMin = std::numeric_limits<double>::denorm_min();
const double kTwoTo1023 = std::ldexp(1.0, 1023);
const double kTwoToMinus1023 = std::ldexp(1.0, -1023);  // subnormal, yet 1/x is finite

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kUnderSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool kUnderSanitizer = true;
#else
constexpr bool kUnderSanitizer = false;
#endif
#else
constexpr bool kUnderSanitizer = false;
#endif

// The library's logarithm (correctly rounded), at run time.
double ln(double x) {
    volatile double v = x;
    return quorvane::natural_log(v);
}

uint64_t bits(double x) { return quorvane::to_bits(x); }

// The counts in a heap block of exactly their length, so that a read past
// the last one is a read past the allocation (reported under
// AddressSanitizer); an empty list is passed as a null pointer, which any
// read at all would fault on.
class ExactBuffer {
public:
    explicit ExactBuffer(const std::vector<int32_t>& counts) {
        if (!counts.empty()) {
            data_.reset(new int32_t[counts.size()]);
            std::memcpy(data_.get(), counts.data(), counts.size() * sizeof(int32_t));
        }
    }
    const int32_t* get() const { return data_.get(); }

private:
    std::unique_ptr<int32_t[]> data_;
};

// ------------------------------------------------------------------ the score
struct ScoreCase {
    const char* name;
    std::vector<int32_t> counts;
    double theta;
    double mu1, mu2, mu3;
    int32_t n1, n2, n3;
    int32_t total;
    double expected;  // compared bit for bit; any NaN matches any NaN
};
void PrintTo(const ScoreCase& c, std::ostream* os) { *os << c.name; }

class ExtremeScore : public ::testing::TestWithParam<ScoreCase> {};

TEST_P(ExtremeScore, IsTheValueTheArithmeticDefines) {
    const ScoreCase& c = GetParam();
    const ExactBuffer counts(c.counts);
    double s = 12345.0;
    erste_Abl_func(&s, counts.get(), c.theta, c.mu1, c.mu2, c.mu3, c.n1, c.n2, c.n3, c.total);
    if (std::isnan(c.expected)) {
        EXPECT_TRUE(std::isnan(s)) << s;
    } else {
        EXPECT_EQ(bits(s), bits(c.expected)) << s << " vs " << c.expected;
    }
}

const double kL_half = ln(0.5);  // log(theta/(theta + mu)) at theta = mu = 1

INSTANTIATE_TEST_SUITE_P(
    Score, ExtremeScore,
    ::testing::Values(
        // --- counts
        // A count of -2^31 adds nothing, like 0: D = 1 + 1/2 + 1/3 from the 3.
        ScoreCase{"count_int32_min_adds_nothing", {kMin, 3}, 1.0, 0, 0, 0, 1, 1, 0, 2, (1.0 + 0.5) + 1.0 / 3.0},
        // --- sizes at the 32-bit limits: converted to double before the
        // product, so neither the size nor the product overflows.
        ScoreCase{"size_int32_max", {}, 1.0, 1.0, 0, 0, kMax, 0, 0, 0, 2147483647.0 * kL_half},
        ScoreCase{"size_int32_min", {}, 1.0, 1.0, 0, 0, kMin, 0, 0, 0, -2147483648.0 * kL_half},
        // ((max*L + 0) + min*L) + max*0, about -L.
        ScoreCase{"sizes_max_min_max", {}, 1.0, 1.0, 1.0, 0, kMax, kMin, kMax, 0,
                  ((2147483647.0 * kL_half + 0.0) + -2147483648.0 * kL_half) + 0.0},
        // --- total: <= 0 reads nothing (the counts pointer here is null).
        ScoreCase{"total_int32_min_reads_nothing", {}, 1.0, 1.0, 0, 0, 2, 0, 0, kMin, 2.0 * kL_half},
        // Only the first `total` counts are read: the 40 past it is not.
        ScoreCase{"total_shorter_than_counts", {1, 40}, 1.0, 0, 0, 0, 2, 0, 0, 1, 1.0},
        // --- means
        // theta/(theta + mu) = 2/(2 - 1) = 2 > 1: a negative mean gives a
        // positive, finite log term. D = 1/2 from the count of 1.
        ScoreCase{"negative_mean_quotient_above_one", {1}, 2.0, -1.0, 0, 0, 1, 0, 0, 1, ln(2.0) + 0.5},
        // theta/(theta + mu) = 0.25/(-0.25) < 0: log of a negative is NaN.
        ScoreCase{"negative_mean_quotient_below_zero", {1}, 0.25, -0.5, 0, 0, 1, 0, 0, 1, kNaN},
        // mu = -theta: theta/0 = +inf, log(+inf) = +inf.
        ScoreCase{"mean_minus_theta", {1}, 0.5, -0.5, 0, 0, 1, 0, 0, 1, kInf},
        // mu = +inf: theta/inf = 0, log 0 = -inf, and D = 1 is finite.
        ScoreCase{"mean_plus_infinity", {1}, 1.0, kInf, 0, 0, 1, 0, 0, 1, -kInf},
        // mu = -inf: theta/(-inf) = -0, and log(-0) = -inf as for +0.
        ScoreCase{"mean_minus_infinity", {1}, 1.0, -kInf, 0, 0, 1, 0, 0, 1, -kInf},
        // An empty group with an infinite mean: 0 * (-inf) is NaN.
        ScoreCase{"empty_group_infinite_mean", {1}, 1.0, 0, kInf, 0, 1, 0, 0, 1, kNaN},
        // An empty group with a NaN mean: 0 * NaN is NaN too; sizes never
        // switch a group off.
        ScoreCase{"empty_group_nan_mean", {}, 1.0, 0, 0, kNaN, 0, 0, 0, 0, kNaN},
        // mu = theta = max double: theta + mu overflows to inf, the quotient
        // is 0, log 0 = -inf.
        ScoreCase{"mean_and_theta_overflow", {}, std::numeric_limits<double>::max(),
                  std::numeric_limits<double>::max(), 0, 0, 1, 0, 0, 0, -kInf},
        // --- theta
        // theta = -0 acts as +0: -0 + 0 (j as a double) is +0, so the j = 0
        // term is +inf, while log(-0/1) = -inf; inf - inf is NaN.
        ScoreCase{"theta_negative_zero", {1}, -0.0, 1.0, 0, 0, 1, 0, 0, 1, kNaN},
        // A negative theta between poles: -2.5/(-2.5 + 1) = 5/3 > 0, and the
        // three terms 1/(-2.5), 1/(-1.5), 1/(-0.5) are finite.
        ScoreCase{"theta_negative_between_poles", {3}, -2.5, 1.0, 0, 0, 1, 0, 0, 1,
                  ln(-2.5 / (-2.5 + 1.0)) + ((1.0 / -2.5 + 1.0 / -1.5) + 1.0 / -0.5)},
        // theta = -inf: every term is 1/(-inf) = -0, but -inf/(-inf + mu) is
        // NaN, and so is its log.
        ScoreCase{"theta_minus_infinity", {3}, -kInf, 1.0, 0, 0, 1, 0, 0, 1, kNaN},
        // The smallest subnormal: 1/theta overflows to +inf, while
        // log(theta/(theta + 1)) = log(2^-1074) is finite: S = +inf.
        ScoreCase{"theta_denorm_min_with_count", {1}, kDenormMin, 1.0, 0, 0, 1, 0, 0, 1, kInf},
        // Without a positive count only the finite log term remains.
        ScoreCase{"theta_denorm_min_no_count", {0}, kDenormMin, 1.0, 0, 0, 1, 0, 0, 1, ln(kDenormMin)},
        // theta = 2^-1023 is subnormal but 1/theta = 2^1023 is finite; the
        // log term (about -709) vanishes in rounding against it.
        ScoreCase{"theta_subnormal_finite_reciprocal", {1}, kTwoToMinus1023, 1.0, 0, 0, 1, 0, 0, 1, kTwoTo1023},
        // Two such terms: 2^1023 + 2^1023 overflows the sum D itself.
        ScoreCase{"theta_subnormal_sum_overflows", {1, 1}, kTwoToMinus1023, 0, 0, 0, 1, 0, 0, 2, kInf},
        // theta = +inf: log(inf/inf) is NaN, whatever the counts add (0).
        ScoreCase{"theta_plus_infinity_no_count", {0}, kInf, 0, 0, 0, 1, 0, 0, 1, kNaN},
        ScoreCase{"theta_nan_empty", {}, kNaN, 0, 0, 0, 0, 0, 0, 0, kNaN}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// One count of 2^31 - 1, the largest the data model holds: about 2^31 terms,
// in an index that must run to 2^31 - 2 without overflowing. The expected
// bits come from the plain reference, an independent loop. Each sum takes a
// few seconds natively; instrumented builds are many times slower, so they
// leave it to the plain build.
// The library's score on counts of 2^31 - 1, one to a group, against the
// plain reference's: finite and the same bits.
void expect_reference_score_of_largest_counts(int groups, double theta) {
    const std::vector<int32_t> largest(static_cast<std::size_t>(groups), kMax);
    const ExactBuffer counts(largest);
    plain_reference::Groups g{{0, 0, 0}, {0, 0, 0}};
    for (int k = 0; k < groups; ++k) {
        g.mu[k] = 2147483647.0;
        g.size[k] = 1;
    }
    double s = 0;
    erste_Abl_func(&s, counts.get(), theta, g.mu[0], g.mu[1], g.mu[2], g.size[0], g.size[1], g.size[2], groups);
    const double expected = plain_reference::score(counts.get(), groups, theta, g);
    EXPECT_TRUE(std::isfinite(expected));
    EXPECT_EQ(bits(s), bits(expected)) << s << " vs " << expected;
}

TEST(ExtremeScore, LargestCountGivesTheReferenceBits) {
    if (kUnderSanitizer) GTEST_SKIP() << "2^31 terms twice is too slow under a sanitizer; the plain build runs it";
    expect_reference_score_of_largest_counts(1, 0.5);
}

#ifdef QUORVANE_TEST_UNDER_EMULATOR
constexpr bool kUnderEmulator = true;
#else
constexpr bool kUnderEmulator = false;
#endif

// Three counts of 2^31 - 1 summed as one run past the table: the run's
// chunks step through the indices up to the largest count, and a step past
// 2^31 - 2048 once wrapped to a negative index and read outside the table
// (a crash at theta = 6.25, where the estimator's scan evaluates it). The
// bits are the plain reference's. About 2^33 terms (two minutes): the native plain build only.
TEST(ExtremeScore, RunOfLargestCountsGivesTheReferenceBits) {
    if (kUnderSanitizer || kUnderEmulator)
        GTEST_SKIP() << "2^33 terms take minutes instrumented or emulated; the native plain build runs it";
    expect_reference_score_of_largest_counts(3, 6.25);
}

// --------------------------------------------------------------- the estimate
// newton_Shape on extreme inputs: the same bits as the plain reference, and
// the outcome the definition gives. The counts buffer holds exactly the
// wrapped total's entries, or is null when that total is <= 0.
enum class Outcome { Finite, PlusInfinity, Boundary, NotANumber, Any };

struct EstimateCase {
    const char* name;
    std::vector<int32_t> counts;  // exactly the wrapped total's worth
    double mu1, mu2, mu3;
    int32_t n1, n2, n3;
    Outcome outcome;
};
void PrintTo(const EstimateCase& c, std::ostream* os) { *os << c.name; }

class ExtremeEstimate : public ::testing::TestWithParam<EstimateCase> {};

TEST_P(ExtremeEstimate, MatchesReferenceAndOutcome) {
    const EstimateCase& c = GetParam();
    const plain_reference::Groups g{{c.mu1, c.mu2, c.mu3}, {c.n1, c.n2, c.n3}};
    ASSERT_EQ(std::max(plain_reference::wrapped_total(g), 0), static_cast<int32_t>(c.counts.size()))
        << "the fixture must hold exactly the wrapped total's counts";
    const ExactBuffer counts(c.counts);
    double theta = 12345.0;
    newton_Shape(counts.get(), &c.mu1, &c.mu2, &c.mu3, &c.n1, &c.n2, &c.n3, &theta);
    const double expected = plain_reference::estimate(counts.get(), g);
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(theta)) << theta;
    } else {
        EXPECT_EQ(bits(theta), bits(expected)) << theta << " vs " << expected;
    }
    switch (c.outcome) {
        case Outcome::Finite: EXPECT_TRUE(std::isfinite(theta) && theta > 0) << theta; break;
        case Outcome::PlusInfinity: EXPECT_EQ(theta, kInf); break;
        case Outcome::Boundary: EXPECT_EQ(bits(theta), bits(0.0)); break;
        case Outcome::NotANumber: EXPECT_TRUE(std::isnan(theta)) << theta; break;
        case Outcome::Any: break;
    }
}

std::vector<int32_t> one_large_count_among_zeros() {
    std::vector<int32_t> counts(30, 0);
    counts[17] = 1 << 22;  // in group 2
    return counts;
}

INSTANTIATE_TEST_SUITE_P(
    Estimate, ExtremeEstimate,
    ::testing::Values(
        // (2^31 - 1) + (2^31 - 1) + 5 = 3 mod 2^32: three counts are read and
        // the two huge groups weigh nothing (mean 0, log 1 = 0), leaving an
        // ordinary estimate for the counts 0, 7, 1 in a group of mean 8/3.
        EstimateCase{"sizes_wrap_to_three", {0, 7, 1}, 0, 0, 8.0 / 3.0, kMax, kMax, 5, Outcome::Finite},
        // 3 * 2^30 wraps to -2^30: nothing is read; the score is the log
        // terms alone, negative for every theta > 0, so the downward search
        // runs to its bound.
        EstimateCase{"sizes_wrap_negative_downward_to_bound", {}, 1, 1, 1, 1 << 30, 1 << 30, 1 << 30,
                     Outcome::Boundary},
        // The same with means 0: the score is exactly 0 everywhere, no
        // candidate brackets a root.
        EstimateCase{"sizes_wrap_negative_zero_means", {}, 0, 0, 0, 1 << 30, 1 << 30, 1 << 30,
                     Outcome::PlusInfinity},
        // (2^31 - 1) * 2 + 2 = 0 mod 2^32: nothing read, N1*L1 + N2*L2 < 0.
        EstimateCase{"sizes_wrap_to_zero", {}, 1, 1, 0, kMax, kMax, 2, Outcome::Boundary},
        // Negative sizes turn the log terms positive: S = -2*log(q) > 0 at
        // every candidate (the third group's mean is 0), no sign change.
        EstimateCase{"negative_sizes_total_zero", {}, 1, 1, 0, -1, -1, 2, Outcome::PlusInfinity},
        // A NaN mean makes every score NaN, which passes neither strict test
        // of the scan: +inf by the infinity rule.
        EstimateCase{"nan_mean", {1, 5, 0}, kNaN, 2, 0, 1, 1, 1, Outcome::PlusInfinity},
        // An infinite mean in a non-empty group: log 0 = -inf, so S = -inf
        // on the way down until theta < 2^-1024, where 1/theta overflows D
        // to +inf and S = -inf + inf is NaN. NaN is "not negative": the
        // search stops there, and Newton carries the NaN to the end.
        EstimateCase{"infinite_mean", {1, 5, 0}, kInf, 2, 0, 1, 1, 1, Outcome::NotANumber},
        // A negative mean: the quotient theta/(theta - 3) is negative below
        // 3 (NaN score) and above 1 beyond it; whatever Newton makes of that
        // must match the reference.
        EstimateCase{"negative_mean", {1, 5, 0}, -3, 2, 0, 1, 1, 1, Outcome::Any},
        // One count of 2^22 among zeros: millions of terms in every pass, and
        // a strongly overdispersed group.
        EstimateCase{"one_large_count", one_large_count_among_zeros(), 0, (1 << 22) / 10.0, 0, 10, 10, 10,
                     Outcome::Finite}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
