// natural_log(x): log x rounded to the nearest double.
//
// Why not the C library's log: libm logarithms are accurate to about half an
// ulp but not correctly rounded, and they differ in which arguments they
// round the wrong way: glibc's log and MinGW's x87 log part on about 1
// argument in 3,500, and glibc's own FMA and non-FMA variants on others. The
// score takes three logarithms, so such a last-bit difference would move
// estimates between platforms and even between CPUs. This routine uses only
// +, -, *, / on doubles (no FMA, no extended precision), so every IEEE 754
// platform computes the same bits; its accuracy makes those bits the
// correctly rounded logarithm.
//
// Method. x = 2^k * m with m in [sqrt(1/2), sqrt(2)), f = m - 1 (exact), and
//   log x = k*ln2 + log(1 + f),  log(1 + f) = 2*atanh(s) = 2s + 2s^3 * P(s^2),
//   s = f/(2 + f),  P(z) = sum_{i>=0} z^i/(2i + 3),  |s| <= 0.1716, z <= 0.0295.
// Two stages (Ziv's strategy). The fast one evaluates k*ln2, 2s and 2s^3/3
// in double-double arithmetic (error-free sums and Dekker products) and the
// rest, 2s^5 (1/5 + z/7 + ...), in double: error below 2^-62 |log x|. When
// both ends of that interval round to the same double, that double is the
// correctly rounded result. Otherwise (about 1 argument in 200) the accurate
// stage evaluates everything that carries weight above 2^-104 of the result
// in double-double: s, z, the low ten Horner steps of P and k*ln2 with a
// 106-bit ln2; the terms from z^10 on (below 2^-51 of P) in double, P cut
// after z^20 (truncation below 2^-110 of the result).
// Error bound of the accurate stage: under 2^-100 relative before the final
// rounding, so the result is the correctly rounded logarithm unless log x lies
// within about 2^-47 ulp of a point half-way between two doubles (an argument
// in some 2^46; none of 1,000,000 random arguments checked against a 60-digit
// reference met one). Either way the bits are the same everywhere.
// Special cases: log(+-0) = -inf, log(x < 0) = NaN, log(NaN) = NaN,
// log(+inf) = +inf, log(1) = +0; subnormal x is scaled by 2^54 first.
// Cost: the fast stage about 70 floating-point operations and one division
// (about 50 ns here, ten times glibc's log); the accurate stage about 250.
// The two small constant tables are constexpr: no state, no allocation.
#include "natural_log.h"

#include <cstdint>
#include <cstring>
#include <limits>

namespace quorvane {
namespace {

struct DoubleDouble {
    double hi, lo;
};

// a + b = s + e exactly (Knuth).
DoubleDouble two_sum(double a, double b) noexcept {
    const double s = a + b;
    const double bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

// a + b = s + e exactly when |a| >= |b| (Dekker).
DoubleDouble fast_two_sum(double a, double b) noexcept {
    const double s = a + b;
    return {s, b - (s - a)};
}

// a = hi + lo with both halves of at most 26 significant bits (Veltkamp).
DoubleDouble split(double a) noexcept {
    const double c = 134217729.0 * a;  // 2^27 + 1
    const double hi = c - (c - a);
    return {hi, a - hi};
}

// a * b = p + e exactly (Dekker), barring overflow and underflow.
DoubleDouble two_product(double a, double b) noexcept {
    const double p = a * b;
    const DoubleDouble as = split(a);
    const DoubleDouble bs = split(b);
    const double e = ((as.hi * bs.hi - p) + as.hi * bs.lo + as.lo * bs.hi) + as.lo * bs.lo;
    return {p, e};
}

DoubleDouble mul(DoubleDouble a, DoubleDouble b) noexcept {
    DoubleDouble p = two_product(a.hi, b.hi);
    p.lo += a.hi * b.lo + a.lo * b.hi;
    return fast_two_sum(p.hi, p.lo);
}

// Sum of two double-doubles of the same sign (no cancellation).
DoubleDouble add_same_sign(DoubleDouble a, DoubleDouble b) noexcept {
    DoubleDouble s = two_sum(a.hi, b.hi);
    s.lo += a.lo + b.lo;
    return fast_two_sum(s.hi, s.lo);
}

// Sum of two double-doubles of any signs, accurate under cancellation.
DoubleDouble add(DoubleDouble a, DoubleDouble b) noexcept {
    DoubleDouble s = two_sum(a.hi, b.hi);
    const DoubleDouble t = two_sum(a.lo, b.lo);
    s.lo += t.hi;
    s = fast_two_sum(s.hi, s.lo);
    s.lo += t.lo;
    return fast_two_sum(s.hi, s.lo);
}

// 1/(2i + 3) for i = 0..20 as double-doubles (hi = the nearest double, lo =
// the nearest double to the remainder).
constexpr DoubleDouble kOddReciprocals[21] = {
    {0x1.5555555555555p-2, 0x1.5555555555555p-56},  {0x1.999999999999ap-3, -0x1.999999999999ap-57},
    {0x1.2492492492492p-3, 0x1.2492492492492p-57},  {0x1.c71c71c71c71cp-4, 0x1.c71c71c71c71cp-58},
    {0x1.745d1745d1746p-4, -0x1.745d1745d1746p-59}, {0x1.3b13b13b13b14p-4, -0x1.3b13b13b13b14p-58},
    {0x1.1111111111111p-4, 0x1.1111111111111p-60},  {0x1.e1e1e1e1e1e1ep-5, 0x1.e1e1e1e1e1e1ep-61},
    {0x1.af286bca1af28p-5, 0x1.af286bca1af28p-59},  {0x1.8618618618618p-5, 0x1.8618618618618p-59},
    {0x1.642c8590b2164p-5, 0x1.642c8590b2164p-60},  {0x1.47ae147ae147bp-5, -0x1.eb851eb851eb8p-61},
    {0x1.2f684bda12f68p-5, 0x1.2f684bda12f68p-59},  {0x1.1a7b9611a7b96p-5, 0x1.1a7b9611a7b96p-61},
    {0x1.0842108421084p-5, 0x1.0842108421084p-60},  {0x1.f07c1f07c1f08p-6, -0x1.f07c1f07c1f08p-61},
    {0x1.d41d41d41d41dp-6, 0x1.0750750750750p-60},  {0x1.bacf914c1bad0p-6, -0x1.bacf914c1bad0p-60},
    {0x1.a41a41a41a41ap-6, 0x1.0690690690690p-60},  {0x1.8f9c18f9c18fap-6, -0x1.f3831f3831f38p-61},
    {0x1.7d05f417d05f4p-6, 0x1.7d05f417d05f4p-62}};
constexpr int kFirstPlainTerm = 10;  // terms from z^10 on are summed in double
constexpr int kLastTerm = 20;
constexpr DoubleDouble kLn2 = {0x1.62e42fefa39efp-1, 0x1.abc9e3b39803fp-56};
constexpr double kSqrt2 = 0x1.6a09e667f3bcdp+0;

// The accurate path: log(1 + f) and k*ln2 in double-double, error < 2^-100.
double accurate_log(int k, double f, DoubleDouble s) noexcept {
    DoubleDouble z = two_product(s.hi, s.hi);
    z.lo += 2.0 * s.hi * s.lo;
    z = fast_two_sum(z.hi, z.lo);

    double tail = kOddReciprocals[kLastTerm].hi;
    for (int i = kLastTerm - 1; i >= kFirstPlainTerm; --i) tail = kOddReciprocals[i].hi + z.hi * tail;
    DoubleDouble p{tail, 0.0};
    for (int i = kFirstPlainTerm - 1; i >= 0; --i) p = add_same_sign(kOddReciprocals[i], mul(z, p));

    // log(1 + f) = 2s + 2 s z P(z); the factor 2 is exact.
    const DoubleDouble cubic = mul(mul(s, z), p);
    const DoubleDouble log_m =
        add_same_sign({2.0 * s.hi, 2.0 * s.lo}, {2.0 * cubic.hi, 2.0 * cubic.lo});
    (void)f;

    const double kd = static_cast<double>(k);
    DoubleDouble k_ln2 = two_product(kd, kLn2.hi);
    k_ln2.lo += kd * kLn2.lo;
    const DoubleDouble sum = add(k_ln2, log_m);
    return sum.hi + sum.lo;
}

}  // namespace

double natural_log(double x) noexcept {
    if (!(x > 0.0)) {
        if (x == 0.0) return -std::numeric_limits<double>::infinity();
        return std::numeric_limits<double>::quiet_NaN();  // x < 0 or NaN
    }
    if (x == std::numeric_limits<double>::infinity()) return x;

    int k = 0;
    if (x < std::numeric_limits<double>::min()) {  // subnormal
        x *= 0x1p54;
        k = -54;
    }
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    k += static_cast<int>(bits >> 52) - 1023;
    bits = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1023} << 52);
    double m;
    std::memcpy(&m, &bits, sizeof m);  // m in [1, 2)
    if (m > kSqrt2) {
        m *= 0.5;
        ++k;
    }
    const double f = m - 1.0;  // exact: m/2 <= 1 <= 2m

    // s = f / (2 + f) as a double-double: denominator 2 + f exactly, then one
    // correction of the quotient by its residual.
    const DoubleDouble den = fast_two_sum(2.0, f);
    const double s_hi = f / den.hi;
    const DoubleDouble q = two_product(s_hi, den.hi);
    const double residual = ((f - q.hi) - q.lo) - s_hi * den.lo;
    const DoubleDouble s = fast_two_sum(s_hi, residual / den.hi);

    // Fast path: the terms above 2^-12 of the result (k*ln2, 2s, 2s^3/3) in
    // double-double, the rest, 2 s^5 (1/5 + z/7 + ...), in double. The error
    // is below 2^-62 |log x|; when that interval rounds one way the result is
    // the correctly rounded logarithm, else (about 1 argument in 200) the
    // accurate path decides.
    const double z = s.hi * s.hi;
    double r = kOddReciprocals[11].hi;
    for (int i = 10; i >= 1; --i) r = kOddReciprocals[i].hi + z * r;
    const double quintic = 2.0 * s.hi * z * z * r;

    const DoubleDouble zz = two_product(s.hi, s.hi);  // s^2, low part with s.lo below
    const double z_lo = zz.lo + 2.0 * s.hi * s.lo;
    DoubleDouble cube = two_product(s.hi, zz.hi);
    cube.lo += s.hi * z_lo + s.lo * zz.hi;
    const DoubleDouble two_thirds = {2.0 * kOddReciprocals[0].hi, 2.0 * kOddReciprocals[0].lo};
    DoubleDouble cubic = two_product(cube.hi, two_thirds.hi);
    cubic.lo += cube.hi * two_thirds.lo + cube.lo * two_thirds.hi;

    const double kd = static_cast<double>(k);
    const DoubleDouble k_ln2 = two_product(kd, kLn2.hi);
    const DoubleDouble a = two_sum(k_ln2.hi, 2.0 * s.hi);
    const DoubleDouble b = two_sum(a.hi, cubic.hi);
    const double low = ((((k_ln2.lo + kd * kLn2.lo) + a.lo) + b.lo) + (2.0 * s.lo + cubic.lo)) + quintic;
    const DoubleDouble result = fast_two_sum(b.hi, low);
    const double bound = 0x1p-62 * (result.hi < 0 ? -result.hi : result.hi);
    const double down = result.hi + (result.lo - bound);
    const double up = result.hi + (result.lo + bound);
    if (down == up) return down;
    return accurate_log(k, f, s);
}

}  // namespace quorvane
