// Two doubles in one vector register, for the per-count arithmetic of the
// score's evaluation: GCC and Clang apply +, -, * and / lane by lane (SSE2's
// addpd, mulpd, divpd, ...; NEON's on ARM; scalar code elsewhere), each lane
// rounded exactly as the scalar IEEE operation, and the exact-floating-point
// options forbid contraction here as in scalar code. So a computation
// written once over a type V and instantiated for double and for
// PackedDouble gives each lane the scalar instantiation's bits: two counts
// for the price of about one. Elsewhere (no vector extension) the callers
// take the scalar path alone.
#ifndef QUORVANE_HOST_PACKED_DOUBLE_H
#define QUORVANE_HOST_PACKED_DOUBLE_H

#include <cmath>
#include <cstdint>

#if defined(__GNUC__)
#define QUORVANE_HOST_PACKED 1
#endif

namespace quorvane::host {

// |x|, for a scalar or each lane (clearing the sign bit, as fabs does).
inline double magnitude(double x) noexcept { return std::fabs(x); }

// x in every lane (x itself for a scalar); defined for double and
// PackedDouble only.
template <class V>
V broadcast(double x) noexcept;
template <>
inline double broadcast<double>(double x) noexcept {
    return x;
}

#if QUORVANE_HOST_PACKED
typedef double PackedDouble __attribute__((vector_size(16)));
typedef std::int64_t PackedMask __attribute__((vector_size(16)));  // a lane: 0 or -1

inline PackedDouble magnitude(PackedDouble x) noexcept {
    return reinterpret_cast<PackedDouble>(reinterpret_cast<PackedMask>(x) & INT64_MAX);
}

template <>
inline PackedDouble broadcast<PackedDouble>(double x) noexcept {
    return PackedDouble{x, x};
}

// Whether a comparison holds in both lanes.
inline bool both_lanes(PackedMask m) noexcept { return (m[0] & m[1]) != 0; }
#endif

}  // namespace quorvane::host

#endif
