#include "count_rules.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "data_error.h"

namespace quorvane::host {

CountProblem count_problem(double value) noexcept {
    if (std::isnan(value)) return CountProblem::missing;
    if (value < 0) return CountProblem::negative;
    if (value > static_cast<double>(max_count)) return CountProblem::too_large;
    if (value != std::floor(value)) return CountProblem::fractional;
    return CountProblem::none;
}

CountProblem count_problem(std::int64_t value) noexcept {
    if (value < 0) return CountProblem::negative;
    if (value > max_count) return CountProblem::too_large;
    return CountProblem::none;
}

namespace {

bool equals_ignoring_case(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != b[i]) return false;
    }
    return true;
}

bool is_missing_marker(std::string_view t) noexcept {
    return t.empty() || t == "NA" || t == "N/A" || t == "#N/A" || t == "NULL" || t == "null" ||
           t == "None" || equals_ignoring_case(t, "nan");
}

}  // namespace

// The value is D * 10^E with D the significant digits (no leading or
// trailing zeros, L of them). It is whole iff E >= 0; its integer part has
// L + E digits. Only digit counts and one comparison of at most ten digits
// decide, so the rule is exact for any length of text; the exponent is
// clamped far beyond any count's ten digits, so it cannot overflow.
CountProblem count_problem(std::string_view text, std::int32_t& out) noexcept {
    const std::size_t n = text.size();
    // The common case first: up to ten plain digits.
    if (n != 0 && n <= 10) {
        std::uint64_t value = 0;
        std::size_t k = 0;
        while (k < n && text[k] >= '0' && text[k] <= '9')
            value = value * 10 + static_cast<std::uint64_t>(text[k++] - '0');
        if (k == n) {
            if (value > static_cast<std::uint64_t>(max_count)) return CountProblem::too_large;
            out = static_cast<std::int32_t>(value);
            return CountProblem::none;
        }
    }
    if (is_missing_marker(text)) return CountProblem::missing;
    std::size_t i = 0;
    bool negative = false;
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        ++i;
    }
    const std::string_view unsigned_part = text.substr(i);
    if (equals_ignoring_case(unsigned_part, "inf") || equals_ignoring_case(unsigned_part, "infinity"))
        return negative ? CountProblem::negative : CountProblem::too_large;

    // Mantissa: the significant digits as a range of the text, skipping the
    // point; `point_shift` counts the digits after the point.
    std::size_t digits = 0;           // digits in the mantissa, zeros included
    std::size_t first_nonzero = n;    // position of the first significant digit
    std::size_t last_nonzero = n;     // and of the last
    std::int64_t after_point = 0;     // mantissa digits after the point
    std::int64_t trailing_zeros = 0;  // zeros after the last nonzero digit
    std::int64_t significant = 0;     // digits from the first nonzero one to the last
    bool seen_point = false;
    for (; i < n; ++i) {
        const char c = text[i];
        if (c == '.' && !seen_point) {
            seen_point = true;
            continue;
        }
        if (c < '0' || c > '9') break;
        ++digits;
        if (seen_point) ++after_point;
        if (c != '0') {
            if (first_nonzero == n) first_nonzero = i;
            last_nonzero = i;
            significant += trailing_zeros + 1;
            trailing_zeros = 0;
        } else if (first_nonzero != n) {
            ++trailing_zeros;
        }
    }
    if (digits == 0) return CountProblem::not_a_number;
    std::int64_t exponent = 0;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool exponent_negative = false;
        if (i < n && (text[i] == '+' || text[i] == '-')) {
            exponent_negative = text[i] == '-';
            ++i;
        }
        if (i == n) return CountProblem::not_a_number;
        for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i)
            if (exponent < 1000000000) exponent = exponent * 10 + (text[i] - '0');
        if (exponent_negative) exponent = -exponent;
    }
    if (i != n) return CountProblem::not_a_number;
    if (first_nonzero == n) {  // zero, whatever its sign and exponent
        out = 0;
        return CountProblem::none;
    }
    if (negative) return CountProblem::negative;

    // value = D * 10^E, D the `significant` digits from first_nonzero to
    // last_nonzero (the point skipped).
    const std::int64_t e = exponent - after_point + trailing_zeros;
    const std::int64_t integer_digits = significant + e;
    // The first (at most ten) significant digits.
    std::uint64_t leading = 0;
    std::int64_t taken = 0;
    for (std::size_t k = first_nonzero; k <= last_nonzero && taken < 10; ++k) {
        if (text[k] == '.') continue;
        leading = leading * 10 + static_cast<std::uint64_t>(text[k] - '0');
        ++taken;
    }
    if (e < 0) {
        // A fraction is left. Too large when the integer part alone reaches
        // the largest count (as for a double: 2147483647.5 > 2147483647).
        if (integer_digits > 10) return CountProblem::too_large;
        // With ten integer digits, `leading` is the integer part.
        if (integer_digits == 10 && leading >= static_cast<std::uint64_t>(max_count))
            return CountProblem::too_large;
        return CountProblem::fractional;
    }
    if (integer_digits > 10) return CountProblem::too_large;
    std::uint64_t value = leading;  // all `significant` digits: at most 10
    for (std::int64_t k = 0; k < e; ++k) value *= 10;
    if (value > static_cast<std::uint64_t>(max_count)) return CountProblem::too_large;
    out = static_cast<std::int32_t>(value);
    return CountProblem::none;
}

const char* count_problem_text(CountProblem problem) noexcept {
    switch (problem) {
        case CountProblem::missing: return "missing";
        case CountProblem::negative: return "negative";
        case CountProblem::fractional: return "not a whole number";
        case CountProblem::too_large: return "larger than 2147483647";
        case CountProblem::not_a_number: return "not a number";
        case CountProblem::none: break;
    }
    return "a count";
}

std::string count_error_message(std::string_view where, std::string_view found,
                                CountProblem problem) {
    std::string message(where);
    message += ": expected ";
    message += count_expected;
    message += ", found ";
    message += found;
    message += " (";
    message += count_problem_text(problem);
    message += ")";
    return message;
}

std::string describe_number(double value) {
    if (std::isnan(value)) return "NA";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

CountProblem read_count(const void* data, ElementType type, std::ptrdiff_t index,
                        bool int32_min_is_missing, std::int32_t& out, double& shown) noexcept {
    CountProblem problem = CountProblem::none;
    switch (type) {
        case ElementType::float64:
            shown = static_cast<const double*>(data)[index];
            problem = count_problem(shown);
            break;
        case ElementType::int32: {
            const std::int32_t x = static_cast<const std::int32_t*>(data)[index];
            if (int32_min_is_missing && x == std::numeric_limits<std::int32_t>::min()) {
                shown = std::numeric_limits<double>::quiet_NaN();
                return CountProblem::missing;
            }
            shown = static_cast<double>(x);
            problem = count_problem(std::int64_t{x});
            break;
        }
        case ElementType::int64: {
            const std::int64_t x = static_cast<const std::int64_t*>(data)[index];
            shown = static_cast<double>(x);
            problem = count_problem(x);
            break;
        }
    }
    if (problem == CountProblem::none) out = static_cast<std::int32_t>(shown);
    return problem;
}

std::vector<std::int32_t> checked_counts(const CountVector& v, std::string_view what) {
    if (v.n == 0)
        throw DataError(std::string(what) + " is empty; expected the counts of three groups");
    if (v.n > static_cast<std::size_t>(2147483647))
        throw DataError(std::string(what) + " has " + std::to_string(v.n) +
                        " observations; at most 2147483647 are supported");
    std::vector<std::int32_t> out(v.n);
    // The common cases in one tight pass: a contiguous vector of valid
    // counts (an integer one whose entries are all >= 0, which also rules
    // out R's NA; a double one of whole numbers from 0 to 2147483647).
    // Anything else, and the first entry that is not a count, goes through
    // the general reading below, which names it.
    if (v.stride == 1 && v.type == ElementType::int32) {
        const auto* x = static_cast<const std::int32_t*>(v.data);
        bool valid = true;
        for (std::size_t i = 0; i < v.n; ++i) {
            valid &= x[i] >= 0;
            out[i] = x[i];
        }
        if (valid) return out;
    } else if (v.stride == 1 && v.type == ElementType::float64) {
        const auto* x = static_cast<const double*>(v.data);
        bool valid = true;
        for (std::size_t i = 0; i < v.n; ++i) {
            const bool in_range = x[i] >= 0.0 && x[i] <= 2147483647.0;  // false for NaN
            const std::int32_t whole = in_range ? static_cast<std::int32_t>(x[i]) : 0;
            valid &= in_range && static_cast<double>(whole) == x[i];
            out[i] = whole;
        }
        if (valid) return out;
    }
    for (std::size_t i = 0; i < v.n; ++i) {
        double shown = 0;
        const CountProblem problem =
            read_count(v.data, v.type, static_cast<std::ptrdiff_t>(i) * v.stride,
                       v.int32_min_is_missing, out[i], shown);
        if (problem != CountProblem::none)
            throw DataError(count_error_message(
                std::string(what) + ", observation " + std::to_string(i + 1),
                describe_number(shown), problem));
    }
    return out;
}

}  // namespace quorvane::host
