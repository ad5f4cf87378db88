// The options every front end takes besides the data, each checked once,
// here, with one limit and one message: a shape parameter theta given by the
// user (score and profile at a theta), and the number of threads. The
// profile's level is checked by profile_level() (profile_likelihood.h).
// Each throws UsageError with "<where>: expected ..., found <value>", so the
// command line, R and Python say the same words; a front end checks only
// its own objects' types (a Python bool, an R string) before it calls here.
#ifndef QUORVANE_HOST_OPTION_RULES_H
#define QUORVANE_HOST_OPTION_RULES_H

#include <string_view>

namespace quorvane::host {

// What a theta must be: the score and the likelihood are defined for
// 0 < theta < inf.
constexpr const char* theta_expected = "a finite number greater than 0";

// `theta` itself, or UsageError "<where>: expected a finite number greater
// than 0, found -1" (the value as describe_number writes it: "NA" for NaN,
// "inf").
double checked_theta(double theta, std::string_view where = "theta");

// The most threads any front end asks for: far more than the cores of any
// machine these estimates run on. Each thread's stack needs address space
// (8 MB reserved by default on Linux, 1 MB on Windows), so a capped or
// 32-bit process may not be able to start them all; the rows then go on
// with the threads it could start (row_runner.h).
constexpr unsigned max_threads = 4096;

// What a thread count must be.
constexpr const char* threads_expected = "a whole number from 0 (one per core) to 4096";

// A requested thread count as a whole number (0 for one per core), or
// UsageError "<where>: expected a whole number from 0 (one per core) to
// 4096, found 5000". A double overload for front ends that hold numbers as
// doubles (R): a fraction, NaN or infinity is refused with the same message.
unsigned checked_threads(long long requested, std::string_view where = "threads");
unsigned checked_threads(double requested, std::string_view where = "threads");

// The threads to start for `requested` (checked, 0 for one per core) on this
// machine: at least 1.
unsigned threads_to_use(unsigned requested);

}  // namespace quorvane::host

#endif
