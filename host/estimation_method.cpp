/*
 * Maps the two-valued method choice to its word and back; the match is exact and case-sensitive,
 * and any other word raises a UsageError that quotes it.
 */
#include "estimation_method.h"

#include <string>

#include "message_text.h"
#include "usage_error.h"

namespace quorvane::host {

const char* method_name(EstimationMethod method) noexcept {
    return method == EstimationMethod::library ? "library" : "mle";
}

EstimationMethod estimation_method(std::string_view name) {
    if (name == "mle") return EstimationMethod::mle;
    if (name == "library") return EstimationMethod::library;
    throw UsageError("method: expected mle or library, found " + describe_field(name));
}

}  // namespace quorvane::host
