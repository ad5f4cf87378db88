#include "estimation_method.h"

#include <string>

#include "usage_error.h"

namespace quorvane::host {

const char* method_name(EstimationMethod method) noexcept {
    return method == EstimationMethod::library ? "library" : "mle";
}

EstimationMethod estimation_method(std::string_view name) {
    if (name == "mle") return EstimationMethod::mle;
    if (name == "library") return EstimationMethod::library;
    std::string shown(name.substr(0, 80));
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    throw UsageError("method: expected mle or library, found '" + shown +
                     (name.size() > 80 ? "...'" : "'"));
}

}  // namespace quorvane::host
