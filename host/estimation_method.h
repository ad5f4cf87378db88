// Which theta a front end reports: the maximum-likelihood estimate computed
// by the host core (the default), or the library's newton_Shape result, bit
// for bit as the library gives it.
#ifndef QUORVANE_HOST_ESTIMATION_METHOD_H
#define QUORVANE_HOST_ESTIMATION_METHOD_H

#include <string_view>

namespace quorvane::host {

enum class EstimationMethod : unsigned char {
    mle,      // the root of the score to the accuracy the data allow
    library,  // newton_Shape: its start-value search, Newton steps and |S| < 1e-6 stop
};

// "mle" or "library": the word in options, JSON, TSV and result objects.
const char* method_name(EstimationMethod method) noexcept;

// The method a user names. Throws UsageError:
//   "method: expected mle or library, found 'newton'".
EstimationMethod estimation_method(std::string_view name);

}  // namespace quorvane::host

#endif
