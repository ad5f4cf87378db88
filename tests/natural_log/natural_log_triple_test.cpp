// natural_log_triple against three calls of natural_log, bit for bit.
//
// The triple evaluates two of its arguments in one pass of packed operations
// and hands each argument that pass does not decide to natural_log; the
// packed pass must give natural_log's bits on every lane. Each argument
// family is a case: triples of its arguments, with arguments of the other
// families, arguments near 1 and special values mixed into random positions,
// so that every pairing (both lanes away from 1, both near it, one of each)
// and every fallback (special and subnormal arguments, Ziv's rare failures,
// about one argument in 3,000) is met. natural_log itself is checked against
// MPFR in natural_log_test; this one needs no MPFR and also runs on the
// 32-bit Windows build, whose packed operations are SSE2's.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

#include "argument_families.h"
#include "natural_log.h"

namespace {

using namespace quorvane_test;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Special values, and arguments on both edges of the near-1 interval
// [1 - 2^-9, 1 + 2^-8) and of the normal range.
const double kEdgeValues[] = {0.0,
                              -0.0,
                              -1.0,
                              kInf,
                              -kInf,
                              kNaN,
                              1.0,
                              0x1p-1074,
                              0x1.fffffffffffffp-1023,
                              0x1p-1022,
                              0x1.fffffffffffffp+1023,
                              1.0 - 0x1p-9,
                              1.0 - 0x1p-9 - 0x1p-53,
                              1.0 + 0x1p-8,
                              1.0 + 0x1p-8 - 0x1p-52,
                              0.5,
                              2.0};

std::string mismatch(const double x[3], const quorvane::LogTriple& got) {
    const double l[3] = {got.first, got.second, got.third};
    std::string s;
    char line[160];
    for (int k = 0; k < 3; ++k) {
        const double expected = quorvane::natural_log(x[k]);
        if (bits_of(l[k]) != bits_of(expected)) {
            std::snprintf(line, sizeof line, "argument %d of (%a, %a, %a): %a, natural_log gives %a\n", k, x[0],
                          x[1], x[2], l[k], expected);
            s += line;
        }
    }
    return s;
}

class TripleOfFamily : public ::testing::TestWithParam<Family> {};

TEST_P(TripleOfFamily, SameBitsAsOneAtATime) {
    const Family& f = GetParam();
    std::mt19937_64 rng(std::hash<std::string>{}(f.name) & 0xffff);
    const std::int64_t triples = f.count / 5;
    std::int64_t failed = 0;
    std::string first;
    for (std::int64_t n = 0; n < triples; ++n) {
        double x[3];
        for (double& v : x) {
            const std::uint64_t pick = rng() % 16;
            if (pick < 10) v = f.next(rng);
            else if (pick < 12) v = near_one(rng);
            else if (pick < 14) v = kFamilies[rng() % (sizeof kFamilies / sizeof kFamilies[0])].next(rng);
            else if (pick == 14) v = kEdgeValues[rng() % (sizeof kEdgeValues / sizeof kEdgeValues[0])];
            else v = score_quotient(rng);
        }
        const std::string m = mismatch(x, quorvane::natural_log_triple(x[0], x[1], x[2]));
        if (!m.empty() && ++failed <= 5) first += m;
    }
    EXPECT_EQ(failed, 0) << f.name << ":\n" << first;
}

INSTANTIATE_TEST_SUITE_P(Families, TripleOfFamily, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<Family>& info) { return std::string(info.param.name); });

// Every placement of the edge values: each pairing the triple can choose,
// with each kind of argument in each lane.
TEST(NaturalLogTriple, EdgeValuesInEveryPosition) {
    std::string first;
    for (double a : kEdgeValues)
        for (double b : kEdgeValues)
            for (double c : kEdgeValues) {
                const double x[3] = {a, b, c};
                first += mismatch(x, quorvane::natural_log_triple(a, b, c));
            }
    EXPECT_TRUE(first.empty()) << first.substr(0, 2000);
}

}  // namespace
