// What the library's sources ask of the compiler and the machine, said once:
// whether SSE2 is there, a bit cast between a double and its 64-bit
// pattern, and the attributes that keep a function out of line and mark a
// branch as rare. C++17, so the bit cast is std::memcpy's (which compilers
// turn into a register move), not C++20's std::bit_cast.
#ifndef QUORVANE_SRC_PLATFORM_H
#define QUORVANE_SRC_PLATFORM_H

#include <cstdint>
#include <cstring>
#include <type_traits>

// SSE2: x86-64 always has it; 32-bit x86 when the compiler may use it (GCC
// and Clang -msse2, MSVC /arch:SSE2). Its packed operations round each lane
// as the scalar IEEE operation, so a path that uses them gives the plain
// path's bits.
#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define QUORVANE_HAVE_SSE2 1
#endif

// QUORVANE_NOINLINE keeps a function out of line (a cold path, or a large
// stack frame that only some calls need); QUORVANE_UNLIKELY(x) tells the
// compiler that x is rarely true.
#if defined(__GNUC__)
#define QUORVANE_NOINLINE __attribute__((noinline))
#define QUORVANE_UNLIKELY(x) __builtin_expect(!!(x), 0)
#elif defined(_MSC_VER)
#define QUORVANE_NOINLINE __declspec(noinline)
#define QUORVANE_UNLIKELY(x) (x)
#else
#define QUORVANE_NOINLINE
#define QUORVANE_UNLIKELY(x) (x)
#endif

namespace quorvane {

// The object representation of `from` read as a To: std::bit_cast for C++17.
template <class To, class From>
inline To bit_cast(const From& from) noexcept {
    static_assert(sizeof(To) == sizeof(From), "bit_cast between types of different sizes");
    static_assert(std::is_trivially_copyable<To>::value && std::is_trivially_copyable<From>::value,
                  "bit_cast of a type that is not trivially copyable");
    To to;
    std::memcpy(&to, &from, sizeof to);
    return to;
}

// The IEEE 754 binary64 pattern of x (sign bit 63, biased exponent 62..52,
// fraction 51..0), and the double with a given pattern.
inline std::uint64_t to_bits(double x) noexcept { return bit_cast<std::uint64_t>(x); }
inline double from_bits(std::uint64_t bits) noexcept { return bit_cast<double>(bits); }

}  // namespace quorvane

#endif  // QUORVANE_SRC_PLATFORM_H
