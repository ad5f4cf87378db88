// The natural logarithm the score uses, computed in plain IEEE double
// arithmetic so that it gives the same bits on every platform and CPU.
#ifndef QUORVANE_SRC_NATURAL_LOG_H
#define QUORVANE_SRC_NATURAL_LOG_H

namespace quorvane {

double natural_log(double x) noexcept;

}  // namespace quorvane

#endif
