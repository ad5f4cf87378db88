// Unsigned 128-bit integers from 32-bit halves, for exact sums of squares of
// counts (a count squared has up to 62 bits, a sum of them up to 93, a
// product of three group sizes up to 93). Written by hand rather than with
// unsigned __int128, which the 32-bit Windows build does not have; every
// operation is exact (the callers keep their values below 2^127) and uses
// only 64-bit integer arithmetic, so every platform gives the same bits.
#ifndef QUORVANE_HOST_WIDE_INTEGER_H
#define QUORVANE_HOST_WIDE_INTEGER_H

#include <cstdint>

namespace quorvane::host {

struct Unsigned128 {
    std::uint64_t high = 0;
    std::uint64_t low = 0;
};

inline bool operator<(const Unsigned128& a, const Unsigned128& b) noexcept {
    return a.high < b.high || (a.high == b.high && a.low < b.low);
}

inline Unsigned128 operator+(const Unsigned128& a, const Unsigned128& b) noexcept {
    Unsigned128 sum{a.high + b.high, a.low + b.low};
    if (sum.low < a.low) ++sum.high;  // the carry out of the low word
    return sum;
}

// a - b for a >= b.
inline Unsigned128 operator-(const Unsigned128& a, const Unsigned128& b) noexcept {
    Unsigned128 difference{a.high - b.high, a.low - b.low};
    if (a.low < b.low) --difference.high;  // the borrow
    return difference;
}

// The full product of two 64-bit words, by the schoolbook method on 32-bit
// halves: each partial product fits 64 bits, and so does each column sum
// (at most 3 (2^32 - 1) < 2^34 after the shift).
inline Unsigned128 full_product_by_halves(std::uint64_t a, std::uint64_t b) noexcept {
    const std::uint64_t a0 = a & 0xffffffffu, a1 = a >> 32;
    const std::uint64_t b0 = b & 0xffffffffu, b1 = b >> 32;
    const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const std::uint64_t middle = (p00 >> 32) + (p01 & 0xffffffffu) + (p10 & 0xffffffffu);
    return {p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32),
            (middle << 32) | (p00 & 0xffffffffu)};
}

// The same exact product, by the compiler's 128-bit multiplication where it
// has one (one instruction on 64-bit processors).
inline Unsigned128 full_product(std::uint64_t a, std::uint64_t b) noexcept {
#if defined(__SIZEOF_INT128__)
    __extension__ typedef unsigned __int128 Native128;
    const Native128 p = static_cast<Native128>(a) * b;
    return {static_cast<std::uint64_t>(p >> 64), static_cast<std::uint64_t>(p)};
#else
    return full_product_by_halves(a, b);
#endif
}

// a * b where the product is known to stay below 2^128.
inline Unsigned128 product(const Unsigned128& a, std::uint64_t b) noexcept {
    Unsigned128 p = full_product(a.low, b);
    p.high += a.high * b;
    return p;
}

// a / d and a mod d for 0 < d < 2^32: long division by 32-bit digits, each
// step dividing a remainder below d times 2^32 plus a digit (below 2^64).
inline Unsigned128 quotient(const Unsigned128& a, std::uint32_t d, std::uint32_t& remainder) noexcept {
    const std::uint32_t digits[4] = {static_cast<std::uint32_t>(a.high >> 32),
                                     static_cast<std::uint32_t>(a.high),
                                     static_cast<std::uint32_t>(a.low >> 32),
                                     static_cast<std::uint32_t>(a.low)};
    std::uint64_t r = 0;
    std::uint32_t q[4];
    for (int i = 0; i < 4; ++i) {
        const std::uint64_t current = (r << 32) | digits[i];
        q[i] = static_cast<std::uint32_t>(current / d);
        r = current % d;
    }
    remainder = static_cast<std::uint32_t>(r);
    return {(static_cast<std::uint64_t>(q[0]) << 32) | q[1],
            (static_cast<std::uint64_t>(q[2]) << 32) | q[3]};
}

// x rounded to the nearest double: its 32-bit halves are exact doubles, the
// scaling exact, the sum one rounding. (A plain conversion of a 64-bit
// unsigned integer is not the same everywhere: 32-bit x86 converts through
// the x87 unit, which for values from 2^63 up adds 2^64 in a second rounding
// at the precision the runtime set.)
inline double to_double(std::uint64_t x) noexcept {
    return static_cast<double>(static_cast<std::uint32_t>(x >> 32)) * 4294967296.0 +
           static_cast<double>(static_cast<std::uint32_t>(x));
}

// a as a double, within 3 u relative (u = 2^-53; correctly rounded below
// 2^64): the high word rounded, times 2^64 (exact), plus the low word
// rounded (at most u of 2^64 <= a), then one rounding of the sum.
inline double to_double(const Unsigned128& a) noexcept {
    constexpr double k2To64 = 18446744073709551616.0;
    return to_double(a.high) * k2To64 + to_double(a.low);
}

}  // namespace quorvane::host

#endif
