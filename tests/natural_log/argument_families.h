// The argument families the logarithm's tests sweep: random doubles over the
// whole range (every exponent equally likely, subnormals included), the
// quotients theta/(theta + mu) the score takes the logarithm of, arguments
// within a few ulps to 2^-1 of 1 on both sides, subnormals, huge values and
// the edges of every table interval. Each family has a size at scale 1 and a
// generator drawing from a seeded engine.
#ifndef QUORVANE_TESTS_NATURAL_LOG_ARGUMENT_FAMILIES_H
#define QUORVANE_TESTS_NATURAL_LOG_ARGUMENT_FAMILIES_H

#include <cmath>
#include <cstdint>
#include <functional>
#include <ostream>
#include <random>

#include "platform.h"

namespace quorvane_test {

inline std::uint64_t bits_of(double x) { return quorvane::to_bits(x); }

inline double from_bits(std::uint64_t b) { return quorvane::from_bits(b); }

using Generator = std::function<double(std::mt19937_64&)>;

struct Family {
    const char* name;
    std::int64_t count;  // at scale 1
    Generator next;
};

// 53 random bits as a double in [0, 1).
inline double unit(std::mt19937_64& rng) { return static_cast<double>(rng() >> 11) * 0x1p-53; }

inline double whole_range(std::mt19937_64& rng) {
    for (;;) {  // any positive finite double, every bit pattern equally likely
        const std::uint64_t b = rng() >> 1;
        if ((b >> 52) != 2047 && b != 0) return from_bits(b);
    }
}

inline double score_quotient(std::mt19937_64& rng) {
    // theta over the start search's range and beyond, group means from 2^-10
    // to 2^20 (or 0), the quotient formed in doubles as the score forms it.
    const double theta = std::ldexp(1.0 + unit(rng), static_cast<int>(rng() % 60) - 35);
    const double mu = rng() % 16 == 0 ? 0.0 : std::ldexp(1.0 + unit(rng), static_cast<int>(rng() % 31) - 10);
    return theta / (theta + mu);
}

inline double near_one(std::mt19937_64& rng) {
    const std::uint64_t r = rng();
    if (r % 4 == 0) {  // within 2^16 ulps of 1
        const std::int64_t k = static_cast<std::int64_t>(rng() % 65536) + 1;
        return (r & 8) ? 1.0 + static_cast<double>(k) * 0x1p-52 : 1.0 - static_cast<double>(k) * 0x1p-53;
    }
    const double d = std::ldexp(1.0 + unit(rng), -static_cast<int>(rng() % 52) - 1);
    return (r & 8) ? 1.0 + d : 1.0 - d / 2;
}

inline double subnormal(std::mt19937_64& rng) {
    for (;;) {
        const std::uint64_t b = rng() & ((std::uint64_t{1} << 52) - 1);
        if (b != 0) return from_bits(b);
    }
}

inline double extreme_exponent(std::mt19937_64& rng) {
    // the 40 lowest and 40 highest binades of the normal range
    const std::uint64_t e = rng() % 2 ? 1 + rng() % 40 : 2046 - rng() % 40;
    return from_bits((e << 52) | (rng() & ((std::uint64_t{1} << 52) - 1)));
}

inline double table_edge(std::mt19937_64& rng) {
    // m at the start of an interval, one ulp below or above it, or in its
    // last ulps, times a random power of two
    const std::uint64_t i = rng() % 256;
    const std::uint64_t start = (std::uint64_t{1023} << 52) | (i << 44);
    const std::uint64_t off = rng() % 8;
    std::uint64_t m = start;
    if (off == 1) m = start - 1;
    if (off == 2) m = start + 1;
    if (off >= 3) m = start + (std::uint64_t{1} << 44) - (off - 2);
    if (m < (std::uint64_t{1023} << 52)) m = (std::uint64_t{1024} << 52) - 1;  // below 1: the top of [1, 2)
    const int e = static_cast<int>(rng() % 64) - 32;
    return std::ldexp(from_bits(m), rng() % 8 == 0 ? static_cast<int>(rng() % 2000) - 1000 : e);
}

inline const Family kFamilies[] = {
    {"whole_range", 10000000, whole_range},
    {"score_quotients", 2000000, score_quotient},
    {"near_one", 1000000, near_one},
    {"subnormals", 200000, subnormal},
    {"extreme_exponents", 200000, extreme_exponent},
    {"table_interval_edges", 500000, table_edge},
};

// Test names show the family's name, not its bytes.
inline void PrintTo(const Family& f, std::ostream* os) { *os << f.name; }

}  // namespace quorvane_test

#endif
