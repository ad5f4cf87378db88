// The compiler options that fix the library's bits: IEEE double rounding
// after every operation, in source order, on every platform.
//
//   GNU         GCC and Clang, every architecture: no contraction of a*b + c
//               into a fused multiply-add, no fast-math reassociation.
//   GNU_X86_32  added on 32-bit x86: SSE2 doubles, not x87 extended
//               precision (which rounds to 64 bits of significand and again
//               on every store); -mstackrealign because the 32-bit ABIs
//               promise callers only 4-byte stack alignment (Windows' does)
//               and packed SSE2 values kept on the stack need 16, so
//               functions that keep them realign their own frame.
//   MSVC        Microsoft's compiler: no contraction, no reassociation.
//
// This is the one list. Every build reads it as text, each line
// `#define QUORVANE_EXACT_FP_<NAME> "<options>"` exactly as below: CMake
// (cmake/QuorvaneFloatingPoint.cmake), the R package's configure and the
// Python package's setup.py; tests/release/check_exact_fp_flags.py checks
// that the three put these options on their compile lines. It is a header
// so that it travels wherever the library's sources are copied (the R
// source package, the Python sdist); no source needs to include it.
#ifndef QUORVANE_SRC_EXACT_FLOATING_POINT_H
#define QUORVANE_SRC_EXACT_FLOATING_POINT_H

#define QUORVANE_EXACT_FP_GNU "-ffp-contract=off -fno-fast-math"
#define QUORVANE_EXACT_FP_GNU_X86_32 "-msse2 -mfpmath=sse -mstackrealign"
#define QUORVANE_EXACT_FP_MSVC "/fp:precise"

#endif  // QUORVANE_SRC_EXACT_FLOATING_POINT_H
