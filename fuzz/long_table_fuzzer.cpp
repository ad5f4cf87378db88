// The long-table reader (`group,count` lines) on arbitrary text.
//
// It must return or throw an InputError, nothing else, and never crash or
// hang. What it accepts must be exactly what the independent reading of the
// format (text_format_oracle.h) accepts, with the same groups, sizes, sums
// and counts; and what it rejects must be rejected there too, with a message
// that names the input, a line and column inside it, and what was expected.
//
// Input: one byte of options, then the text.
//   bit 0     a group order is given, bits 3-5 choose which
//   bits 1-2  the observation limit: the library's, or 1, 3, 12
//   bits 6-7  the delimiter: detected, or given as ',', tab, ';' 
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "long_table_reader.h"
#include "usage_error.h"
#include "text_format_oracle.h"

namespace {

namespace oracle = text_format_oracle;

const std::vector<std::string> kGroupOrders[8] = {
    {"A", "B", "C"}, {"B", "C", "A"}, {"A", "B", "Z"},  // Z: a group without rows
    {"A", "A", "B"},                                    // a name twice
    {"", "B", "C"},  {"L", "M", "H"}, {"a b", "\"q\"", "C"},
    {"A", "B"},                                         // too few
};
constexpr std::int64_t kLimits[4] = {2147483647, 1, 3, 12};

struct Expected {
    std::array<std::string, 3> names;
    std::array<std::int64_t, 3> sizes{}, sums{};
    std::vector<std::int32_t> counts;
};

// The first data line is a header when its count field could name a
// column and its group is none of the table's: not in the group order, or
// (without one) the group of no other line. Otherwise it is a row, and a
// bad one.
bool is_header(const std::vector<oracle::Line>& lines, char delimiter,
               const quorvane::cli::LongTableOptions& options) {
    auto first = oracle::split(lines[0].text, delimiter);
    if (!first) return false;
    first->drop_trailing_empty_if(2);
    if (first->size() != 2 || !oracle::could_name_a_column((*first)[1])) return false;
    const std::string& group = (*first)[0];
    if (!options.group_order.empty())
        return std::find(options.group_order.begin(), options.group_order.end(), group) ==
               options.group_order.end();
    for (std::size_t i = 1; i < lines.size(); ++i) {
        auto fields = oracle::split(lines[i].text, delimiter);
        if (fields && !fields->text.empty() && (*fields)[0] == group) return false;
    }
    return true;
}

std::optional<Expected> read(std::string_view input, const quorvane::cli::LongTableOptions& options) {
    if (oracle::classic_mac_line_ends(input)) return std::nullopt;
    Expected t;
    int groups = 0;
    const bool ordered = !options.group_order.empty();
    if (ordered) {
        if (options.group_order.size() != 3) return std::nullopt;
        for (int g = 0; g < 3; ++g) t.names[g] = options.group_order[g];
        // Three different labels, none empty, whether or not a row uses them.
        if (t.names[0] == t.names[1] || t.names[0] == t.names[2] || t.names[1] == t.names[2] ||
            t.names[0].empty() || t.names[1].empty() || t.names[2].empty())
            return std::nullopt;
        groups = 3;
    }
    const std::vector<oracle::Line> lines = oracle::data_lines(input);
    if (lines.empty()) return std::nullopt;
    const auto delimiter = oracle::delimiter_of(lines[0].text, lines.size() > 1 ? &lines[1].text : nullptr,
                                                options.delimiter, [](std::size_t w) { return w == 2; });
    if (!delimiter) return std::nullopt;
    const bool header = is_header(lines, *delimiter, options);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        auto fields = oracle::split(lines[i].text, *delimiter);
        if (!fields) return std::nullopt;
        fields->drop_trailing_empty_if(2);
        if (fields->size() != 2) return std::nullopt;
        const std::string& name = (*fields)[0];
        if (i == 0 && header) continue;
        if (name.empty() || oracle::has_control_character(name)) return std::nullopt;
        int g = 0;
        while (g < groups && t.names[g] != name) ++g;
        if (g == groups) {
            if (ordered || groups == 3) return std::nullopt;
            t.names[groups++] = name;
        }
        const auto y = oracle::count((*fields)[1]);
        if (!y) return std::nullopt;
        if (static_cast<std::int64_t>(t.counts.size()) >= options.max_observations) return std::nullopt;
        t.counts.push_back(*y);
        ++t.sizes[g];
        t.sums[g] += *y;
    }
    if (t.counts.empty() || groups != 3) return std::nullopt;
    return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t flags = data[0];
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    quorvane::cli::LongTableOptions options;
    if (flags & 1) options.group_order = kGroupOrders[(flags >> 3) & 7];
    options.max_observations = kLimits[(flags >> 1) & 3];
    options.delimiter = "\0,\t;"[(flags >> 6) & 3];

    const std::optional<Expected> expected = read(input, options);
    const std::string source = "fuzz.csv";
    // The histogram reading (what the maximum-likelihood estimate reads) is
    // the same reading: the same acceptance and message, the same groups,
    // and the counts' distinct values with their multiplicities.
    std::string histogram_error;
    try {
        quorvane::cli::LineSource lines = quorvane::cli::lines_of_text(input, source);
        const quorvane::cli::LongTableHistogram h =
            quorvane::cli::read_long_table_histogram(lines, source, options);
        if (!expected) oracle::fail("the histogram reader accepted a table the format does not allow", input);
        std::vector<std::int32_t> sorted = expected->counts;
        std::sort(sorted.begin(), sorted.end());
        std::vector<std::int32_t> values;
        std::vector<std::int64_t> times;
        for (const std::int32_t y : sorted) {
            if (values.empty() || values.back() != y) {
                values.push_back(y);
                times.push_back(0);
            }
            ++times.back();
        }
        if (h.group_names != expected->names || h.sizes != expected->sizes ||
            h.sums != expected->sums || h.histogram.values != values ||
            h.histogram.multiplicities != times || h.histogram.sizes != expected->sizes ||
            h.histogram.sums != expected->sums)
            oracle::fail("the histogram reader's table differs from the format's reading", input);
    } catch (const quorvane::cli::InputError& e) {
        histogram_error = e.what();
    } catch (const quorvane::host::UsageError& e) {
        histogram_error = e.what();
    }
    try {
        const quorvane::cli::LongTable got = quorvane::cli::parse_long_table(input, source, options);
        if (!expected) oracle::fail("the reader accepted a table the format does not allow", input);
        if (got.group_names != expected->names || got.sizes != expected->sizes ||
            got.sums != expected->sums || got.counts != expected->counts)
            oracle::fail("the reader's table differs from the format's reading", input);
        if (!histogram_error.empty())
            oracle::fail("the histogram reader rejected a table the array reader accepts", input);
    } catch (const quorvane::cli::InputError& e) {
        if (expected) oracle::fail(("the reader rejected a valid table: " + std::string(e.what())).c_str(), input);
        oracle::check_rejection(e, source, input);
        if (histogram_error != e.what())
            oracle::fail("the histogram reader's message differs from the array reader's", input);
    } catch (const quorvane::host::UsageError& e) {
        // Only the group order itself is bad usage, checked before any line.
        if (expected) oracle::fail(("the reader rejected a valid order: " + std::string(e.what())).c_str(), input);
        if (std::string(e.what()).rfind("the group order: ", 0) != 0 || histogram_error != e.what())
            oracle::fail(("a usage error that is not the group order's: " + std::string(e.what())).c_str(), input);
    }
    return 0;
}
