// The natural logarithm the score uses, computed in plain IEEE double
// arithmetic so that it gives the same bits on every platform and CPU.
#ifndef QUORVANE_SRC_NATURAL_LOG_H
#define QUORVANE_SRC_NATURAL_LOG_H

namespace quorvane {

double natural_log(double x) noexcept;

// natural_log of three arguments, the same bits as three calls (the score
// takes three logarithms): two of them are evaluated together in packed
// operations where the processor has them, at little more than the cost of
// one.
struct LogTriple {
    double first, second, third;
};
LogTriple natural_log_triple(double x0, double x1, double x2) noexcept;

// Its later stages on their own, for positive finite x, for the tests that
// check each against MPFR: the accurate stage (which hands its undecided
// cases on to the last) and the last stage alone. Hidden like everything but
// the two exported functions.
double natural_log_from_accurate_stage(double x) noexcept;
double natural_log_last_stage(double x) noexcept;

}  // namespace quorvane

#endif
