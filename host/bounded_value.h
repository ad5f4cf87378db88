// A value with a bound on its error, as the accurate score and its building
// blocks return it.
#ifndef QUORVANE_HOST_BOUNDED_VALUE_H
#define QUORVANE_HOST_BOUNDED_VALUE_H

namespace quorvane::host {

// |value - exact| <= error_bound.
struct BoundedValue {
    double value = 0;
    double error_bound = 0;
};

}  // namespace quorvane::host

#endif
