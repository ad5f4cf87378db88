#include "option_rules.h"

#include <cmath>
#include <string>
#include <thread>

#include "count_rules.h"
#include "usage_error.h"

namespace quorvane::host {

namespace {

[[noreturn]] void refuse(std::string_view where, const char* expected, const std::string& found) {
    throw UsageError(std::string(where) + ": expected " + expected + ", found " + found);
}

}  // namespace

double checked_theta(double theta, std::string_view where) {
    if (!(std::isfinite(theta) && theta > 0)) refuse(where, theta_expected, describe_number(theta));
    return theta;
}

unsigned checked_threads(long long requested, std::string_view where) {
    if (requested < 0 || requested > static_cast<long long>(max_threads))
        refuse(where, threads_expected, std::to_string(requested));
    return static_cast<unsigned>(requested);
}

unsigned checked_threads(double requested, std::string_view where) {
    if (!(requested >= 0 && requested <= max_threads && std::floor(requested) == requested))
        refuse(where, threads_expected, describe_number(requested));
    return static_cast<unsigned>(requested);
}

unsigned threads_to_use(unsigned requested) {
    if (requested) return requested;
    const unsigned cores = std::thread::hardware_concurrency();
    return cores ? (cores < max_threads ? cores : max_threads) : 1;
}

}  // namespace quorvane::host
