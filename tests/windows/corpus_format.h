// The conformance corpus as text: every double as the 16 hexadecimal digits of
// its IEEE 754 bit pattern (so inputs and results travel without any decimal
// rounding), every integer in decimal.
//
//   # comment
//   cases <number of score and shape lines>
//   data <mu1> <mu2> <mu3> <size1> <size2> <size3> <n> <count 1> ... <count n>
//   shape <result of newton_Shape on the last data line>
//   score <theta> <total> <result of erste_Abl_func on the last data line>
//
// Every score and shape line refers to the data line before it.
#ifndef QUORVANE_TESTS_CORPUS_FORMAT_H
#define QUORVANE_TESTS_CORPUS_FORMAT_H

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform.h"

namespace corpus {

inline std::uint64_t bits_of(double x) { return quorvane::to_bits(x); }

inline double double_of(std::uint64_t b) { return quorvane::from_bits(b); }

inline std::string hex(double x) {
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, bits_of(x));
    return text;
}

// Parses exactly 16 hexadecimal digits; false on anything else.
inline bool parse_hex(const char* text, double* x) {
    if (std::strlen(text) != 16) return false;
    char* end = nullptr;
    const unsigned long long b = std::strtoull(text, &end, 16);
    if (*end != '\0') return false;
    *x = double_of(static_cast<std::uint64_t>(b));
    return true;
}

// Results agree when their bits are identical; every NaN equals every NaN,
// since the payload and sign of a NaN are not part of any result.
inline bool same_result(double expected, double actual) {
    if (expected != expected && actual != actual) return true;
    return bits_of(expected) == bits_of(actual);
}

}  // namespace corpus

#endif
