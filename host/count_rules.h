// What a count is, for every front end: an exact whole number from 0 to
// 2147483647 (the library reads 32-bit counts), however it is stored: an
// integer, or a floating-point number with no fraction (R and Python write
// 3.0 and 1e5 for whole numbers). A missing value (NA, NaN) is no count.
#ifndef QUORVANE_HOST_COUNT_RULES_H
#define QUORVANE_HOST_COUNT_RULES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::host {

constexpr std::int64_t max_count = 2147483647;

enum class CountProblem : std::uint8_t {
    none,
    missing,     // NA or NaN
    negative,
    fractional,  // not a whole number
    too_large,   // above max_count, +-inf included
    not_a_number,  // text that is no decimal number at all
};

CountProblem count_problem(double value) noexcept;
CountProblem count_problem(std::int64_t value) noexcept;

// "missing", "negative", "not a whole number", "larger than 2147483647",
// "not a number".
const char* count_problem_text(CountProblem problem) noexcept;

// What every message about a count expects.
constexpr const char* count_expected = "a whole number from 0 to 2147483647";

// A count written as text, as the command line reads it from a file: a
// decimal number, with an optional sign, fraction and exponent (`5`, `+5`,
// `5.0`, `1e+05`, `.5`), decided exactly on its digits, never through a
// rounded double, so `2147483647.0000000001` is not whole and `1e-400` is
// not 0. The problems are those of count_problem(double) in its order
// (negative, then too large, then fractional): `-0` and `-0.0` are the count
// 0, `-inf` is negative, `inf` too large. An empty field, `NA`, `N/A`,
// `#N/A`, `NaN` (any case), `NULL`, `null` and `None` are missing; anything
// else is not_a_number. Sets `out` only for CountProblem::none.
CountProblem count_problem(std::string_view text, std::int32_t& out) noexcept;

// "<where>: expected a whole number from 0 to 2147483647, found <found>
// (<problem>)". `found` is the value as the user wrote or stored it.
std::string count_error_message(std::string_view where, std::string_view found,
                                CountProblem problem);

// How a front end's counts are stored.
enum class ElementType { int32, int64, float64 };

// Element `index` of `data` as a count: CountProblem::none with `out` set,
// or what is wrong with it, with `shown` the value for the message (NaN for
// a missing one).
CountProblem read_count(const void* data, ElementType type, std::ptrdiff_t index,
                        bool int32_min_is_missing, std::int32_t& out, double& shown) noexcept;

// A vector of n counts at a stride (in elements).
struct CountVector {
    const void* data = nullptr;
    ElementType type = ElementType::float64;
    std::size_t n = 0;
    std::ptrdiff_t stride = 1;
    bool int32_min_is_missing = false;  // R's integer NA
};

// The counts of one estimate as the library reads them. Throws DataError:
// for an empty vector, for more than 2147483647 observations, and for the
// first entry that is not a count ("counts, observation 5: expected a whole
// number from 0 to 2147483647, found -1 (negative)"; 1-based, as every
// message counts rows, columns and observations). `what` names the vector.
std::vector<std::int32_t> checked_counts(const CountVector& v, std::string_view what = "counts");

// The shortest decimal that reads back as `value` ("2.5", "-1", "inf"); "NA"
// for NaN, which every front end's data hold as a missing value.
std::string describe_number(double value);

}  // namespace quorvane::host

#endif
