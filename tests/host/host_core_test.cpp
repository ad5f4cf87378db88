// The host core as the R and Python packages use it: the library linked in,
// the data as vectors and matrices in memory. Expected bits, messages and
// batch rows come from tests/fixtures, which the command line's, R's and
// Python's tests read too, so a front end that drifts from the others fails.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "count_histogram.h"
#include "data_error.h"
#include "estimation_method.h"
#include "grouped_counts.h"
#include "group_coding.h"
#include "maximum_likelihood.h"
#include "option_rules.h"
#include "platform.h"
#include "tsv_table.h"
#include "profile_likelihood.h"
#include "quorvane.h"
#include "row_estimates.h"
#include "shape_estimate.h"
#include "shape_fit.h"
#include "usage_error.h"
#include "wide_integer.h"

namespace {

using namespace quorvane::host;

const ShapeFunctions kLinked{&erste_Abl_func, &newton_Shape};

using quorvane::test_support::split;

// A fixture file's rows (its header skipped).
std::vector<std::vector<std::string>> read_table(const std::string& path) {
    const quorvane::test_support::Table table = quorvane::test_support::read_table(path);
    EXPECT_TRUE(table.readable) << path;
    return table.rows;
}

std::uint64_t bits(double x) { return quorvane::to_bits(x); }

double parse_double(const std::string& s) { return std::strtod(s.c_str(), nullptr); }

std::vector<double> parse_counts(const std::string& s) {
    std::vector<double> v;
    for (const std::string& c : split(s, ',')) v.push_back(c == "NA" ? NAN : parse_double(c));
    return v;
}

GroupedCounts grouped(const std::vector<double>& counts, const std::vector<std::string>& labels) {
    CountVector v;
    v.data = counts.data();
    v.type = ElementType::float64;
    v.n = counts.size();
    return group_counts(v, labels.size(), [&](std::size_t i) -> std::string_view { return labels[i]; });
}

TEST(HostCore, SingleEstimatesGiveTheFixtureBits) {
    const auto cases = read_table(QUORVANE_FIXTURES "/front_end_cases.tsv");
    ASSERT_FALSE(cases.empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        const std::vector<double> counts = parse_counts(c[1]);
        const GroupedCounts g = grouped(counts, split(c[2], ','));
        const std::vector<std::string> labels = split(c[3], ',');
        const std::vector<std::string> sizes = split(c[4], ',');
        const std::vector<std::string> means = split(c[5], ',');
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(g.groups.labels[k], labels[k]);
            EXPECT_EQ(g.parameters.sizes[k], std::stoi(sizes[k]));
            EXPECT_EQ(bits(g.parameters.means[k]), bits(parse_double(means[k])));
        }
        const ShapeFit fit = fit_shape(kLinked, g.counts.data(), g.parameters);
        EXPECT_EQ(bits(fit.theta), bits(parse_double(c[6])));
        EXPECT_EQ(std::isnan(fit.se), c[7] == "nan");
        if (c[7] != "nan") {
            EXPECT_EQ(bits(fit.se), bits(parse_double(c[7])));
        }
        EXPECT_STREQ(outcome_name(fit.outcome), c[8].c_str());
        const ProfileSummary p =
            profile_summary(g.counts.data(), g.parameters, fit, profile_level(0.95));
        const double expected[] = {parse_double(c[9]), parse_double(c[10]), parse_double(c[11]),
                                   parse_double(c[12])};
        const double got[] = {p.interval.lower, p.interval.upper, p.test.lr, p.test.p_value};
        for (int i = 0; i < 4; ++i) {
            if (std::isnan(expected[i])) {
                EXPECT_TRUE(std::isnan(got[i])) << "column " << 9 + i;
            } else {
                EXPECT_EQ(bits(got[i]), bits(expected[i])) << "column " << 9 + i;
            }
        }
    }
}

void expect_same_bits(const ShapeEstimate& a, const ShapeEstimate& b) {
    const double x[] = {a.fit.theta, a.fit.dispersion, a.fit.se, a.fit.likelihood_maximiser,
                        a.profile.log_likelihood, a.profile.poisson_log_likelihood, a.profile.test.lr,
                        a.profile.test.p_value, a.profile.interval.lower, a.profile.interval.upper};
    const double y[] = {b.fit.theta, b.fit.dispersion, b.fit.se, b.fit.likelihood_maximiser,
                        b.profile.log_likelihood, b.profile.poisson_log_likelihood, b.profile.test.lr,
                        b.profile.test.p_value, b.profile.interval.lower, b.profile.interval.upper};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(bits(x[i]), bits(y[i])) << "quantity " << i;
    EXPECT_EQ(a.fit.outcome, b.fit.outcome);
    EXPECT_EQ(a.fit.method, b.fit.method);
}

// estimate_shape by the library method is fit_shape and profile_summary on
// the array, bit for bit; by the MLE it reads a histogram, so the order of
// the observations and the route (array, histogram, builder) change no bit.
TEST(HostCore, EstimateShapeDispatchesOnTheMethod) {
    const ProfileLevel level = profile_level(0.95);
    for (const auto& c : read_table(QUORVANE_FIXTURES "/front_end_cases.tsv")) {
        SCOPED_TRACE(c[0]);
        const GroupedCounts g = grouped(parse_counts(c[1]), split(c[2], ','));
        const std::uint8_t* codes = g.groups.codes.data();
        const std::size_t n = g.counts.size();

        ShapeEstimate library;
        library.fit = fit_shape(kLinked, g.counts.data(), g.parameters);
        library.profile = profile_summary(g.counts.data(), g.parameters, library.fit, level);
        const ShapeEstimate by_library =
            estimate_shape(kLinked, g.counts.data(), codes, n, {EstimationMethod::library, &level});
        EXPECT_TRUE(by_library.profiled);
        EXPECT_EQ(by_library.fit.method, EstimationMethod::library);
        expect_same_bits(by_library, library);

        const EstimateRequest mle{EstimationMethod::mle, &level};
        const ShapeEstimate by_mle = estimate_shape(ShapeFunctions{}, g.counts.data(), codes, n, mle);
        EXPECT_EQ(by_mle.fit.method, EstimationMethod::mle);
        expect_same_bits(estimate_shape(histogram_of(g.counts.data(), codes, n), mle), by_mle);
        std::vector<std::int32_t> reversed(g.counts.rbegin(), g.counts.rend());
        std::vector<std::uint8_t> reversed_codes(g.groups.codes.rbegin(), g.groups.codes.rend());
        CountHistogramBuilder builder;
        for (std::size_t i = 0; i < n; ++i) builder.add(reversed_codes[i], reversed[i]);
        expect_same_bits(estimate_shape(builder.finish(), mle), by_mle);
        expect_same_bits(estimate_shape(ShapeFunctions{}, reversed.data(), reversed_codes.data(), n, mle), by_mle);
    }
    try {
        estimation_method("newton");
        ADD_FAILURE() << "no error";
    } catch (const UsageError& e) {
        EXPECT_STREQ(e.what(), "method: expected mle or library, found 'newton'");
    }
    EXPECT_EQ(estimation_method("library"), EstimationMethod::library);
    EXPECT_STREQ(method_name(EstimationMethod::mle), "mle");
}

// The histogram from the counts equals the one built the plain way (a map
// from value to multiplicity, the groups' sizes and sums by a loop), on the
// paths it takes: std::sort below the radix sort's sizes, the radix sort of
// one, two or three digits (some digit the same for every count, only the
// top bits differing), and the tally; one histogram reused throughout, as
// the rows reuse theirs.
TEST(HostCore, HistogramOfTheCountsIsTheOneCountedPlainly) {
    constexpr std::int32_t kLargest = 2147483647;
    std::mt19937 rng(11);
    auto below = [&](std::uint32_t bound) { return static_cast<std::int32_t>(rng() % bound); };
    struct Kind {
        const char* name;
        std::function<std::int32_t(std::size_t)> count;  // of the index
    };
    const Kind kinds[] = {
        {"all equal", [](std::size_t) { return 7; }},
        {"all the largest", [](std::size_t) { return kLargest; }},
        {"all distinct", [](std::size_t i) { return static_cast<std::int32_t>((i * 2654435761u) % 2147483647u); }},
        {"near the largest", [&](std::size_t) { return kLargest - below(1000); }},
        {"only bits 28 to 30 differ", [&](std::size_t) { return (below(8) << 28) | 0x0abcdef; }},
        {"only bits 0 and 30 differ", [&](std::size_t) { return below(2) | (below(2) << 30); }},
        {"zeros and huge", [&](std::size_t) { return below(2) == 0 ? 0 : kLargest - below(3); }},
        {"below 2^11", [&](std::size_t) { return below(1 << 11); }},
        {"below 2^17", [&](std::size_t) { return below(1 << 17); }},
        {"below 2^22", [&](std::size_t) { return below(1 << 22); }},
        {"any", [&](std::size_t) { return below(2147483648u); }},
    };
    // Either side of where the kinds above leave std::sort for the radix
    // sort (34, 288, 384, 544, 1152 and 3328 counts) and the sort for the
    // tally (256, 2048).
    const std::size_t sizes[] = {0,   1,   2,    33,   34,   255,  256,  287,  288,  383,   384,
                                 543, 544, 1151, 1152, 2047, 2048, 3327, 3328, 5000, 200000};

    CountHistogram h;
    for (const Kind& kind : kinds)
        for (const std::size_t n : sizes) {
            SCOPED_TRACE(std::string(kind.name) + ", n " + std::to_string(n));
            std::vector<std::int32_t> counts(n);
            std::vector<std::uint8_t> codes(n);
            std::map<std::int32_t, std::int64_t> frequency;
            std::array<std::int64_t, 3> sizes_by_group{}, sums_by_group{};
            for (std::size_t i = 0; i < n; ++i) {
                counts[i] = kind.count(i);
                codes[i] = static_cast<std::uint8_t>(rng() % 3);
                ++frequency[counts[i]];
                ++sizes_by_group[codes[i]];
                sums_by_group[codes[i]] += counts[i];
            }
            std::vector<std::int32_t> values;
            std::vector<std::int64_t> multiplicities;
            for (const auto& [value, times] : frequency) {
                values.push_back(value);
                multiplicities.push_back(times);
            }
            histogram_of(counts.data(), codes.data(), n, h);
            EXPECT_EQ(h.values, values);
            EXPECT_EQ(h.multiplicities, multiplicities);
            EXPECT_EQ(h.sizes, sizes_by_group);
            EXPECT_EQ(h.sums, sums_by_group);
        }
}

// Data that say nothing about dispersion: every count 0, or no group with
// two observations. The MLE says so (no theta, no interval, no test); the
// library's all-zero result keeps its bits (LR 0, p 1 in the fixture).
TEST(HostCore, NoInformationHasNoEstimateIntervalOrTest) {
    const ProfileLevel level = profile_level(0.95);
    struct Case {
        const char* name;
        std::vector<double> counts;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        {"all zero", {0, 0, 0, 0, 0, 0}, {"a", "a", "b", "b", "c", "c"}},
        {"one per group", {3, 7, 1}, {"a", "b", "c"}},
        {"one per group, large", {2147483647, 0, 90}, {"a", "b", "c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GroupedCounts g = grouped(c.counts, c.labels);
        const ShapeEstimate e = estimate_shape(kLinked, g.counts.data(), g.groups.codes.data(),
                                               g.counts.size(), {EstimationMethod::mle, &level});
        EXPECT_EQ(e.fit.outcome, Outcome::no_information);
        for (double x : {e.fit.theta, e.fit.dispersion, e.fit.se, e.profile.log_likelihood, e.profile.test.lr,
                         e.profile.test.p_value, e.profile.interval.lower, e.profile.interval.upper})
            EXPECT_TRUE(std::isnan(x)) << x;
    }
}

// An option's value as a front end takes it from the user: as text, read
// as a number or a list, then checked by the host. The fixture's message is
// the text after the option's name and ": ".
void check_option(const std::string& option, const std::string& value) {
    if (option == "theta") {
        checked_theta(parse_double(value), "theta");
    } else if (option == "threads") {
        checked_threads(std::stoll(value), "threads");
    } else if (option == "level") {
        profile_level(parse_double(value));
    } else if (option == "order") {
        checked_group_order(split(value, ','), "order");
    } else {
        ADD_FAILURE() << "unknown option " << option;
    }
}

TEST(HostCore, BadInputsGiveTheFixtureMessages) {
    const auto cases = read_table(QUORVANE_FIXTURES "/bad_inputs.tsv");
    ASSERT_FALSE(cases.empty());
    for (auto c : cases) {
        SCOPED_TRACE(c[0]);
        c.resize(7);  // name, counts, groups, message, method, option, value
        const std::string& option = c[5];
        const std::string expected = option.empty() ? c[3] : option + ": " + c[3];
        // The options are read first, as every front end takes its options
        // before the data; the data of an option's row are good.
        try {
            estimation_method(c[4].empty() ? "mle" : c[4]);
            if (!option.empty()) check_option(option, c[6]);
            grouped(parse_counts(c[1]), split(c[2], ','));
            ADD_FAILURE() << "no error";
        } catch (const DataError& e) {
            EXPECT_TRUE(option.empty()) << "an option's row failed on its data: " << e.what();
            EXPECT_EQ(std::string(e.what()), expected);
        } catch (const UsageError& e) {
            EXPECT_EQ(std::string(e.what()), expected);
        }
    }
}

TEST(HostCore, FixedGroupOrderAllowsAnEmptyGroupAndRejectsOtherLabels) {
    const std::vector<double> counts{0, 7, 1, 9, 0, 3};
    const std::vector<std::string> labels{"a", "a", "b", "b", "b", "a"};
    CountVector v{counts.data(), ElementType::float64, counts.size()};
    auto at = [&](std::size_t i) -> std::string_view { return labels[i]; };
    const GroupedCounts g = group_counts(v, labels.size(), at, {"b", "c", "a"});
    EXPECT_EQ(g.parameters.sizes, (std::array<std::int32_t, 3>{3, 0, 3}));
    EXPECT_EQ(g.parameters.means[1], 0.0);
    EXPECT_THROW(group_counts(v, labels.size(), at, {"a", "c", "d"}), DataError);
    EXPECT_THROW(group_counts(v, labels.size(), at, {"a", "a", "b"}), UsageError);
}

// examples/counts.tsv with the groups of examples/design.tsv.
struct Example {
    std::vector<std::string> ids, samples;
    std::vector<double> values;  // row-major
    std::vector<std::uint8_t> groups;
    std::size_t rows = 0, columns = 0;
};

Example read_example() {
    Example e;
    std::ifstream in(QUORVANE_EXAMPLES "/counts.tsv");
    std::string line;
    std::getline(in, line);
    auto header = split(line, '\t');
    e.samples.assign(header.begin() + 1, header.end());
    e.columns = e.samples.size();
    while (std::getline(in, line)) {
        auto f = split(line, '\t');
        e.ids.push_back(f[0]);
        for (std::size_t j = 1; j < f.size(); ++j) e.values.push_back(parse_double(f[j]));
        ++e.rows;
    }
    std::ifstream design(QUORVANE_EXAMPLES "/design.tsv");
    std::getline(design, line);
    std::vector<std::string> group_of_sample(e.columns);
    while (std::getline(design, line)) {
        auto f = split(line, '\t');
        for (std::size_t j = 0; j < e.columns; ++j)
            if (e.samples[j] == f[0]) group_of_sample[j] = f[1];
    }
    e.groups = code_groups(e.columns, [&](std::size_t j) -> std::string_view { return group_of_sample[j]; },
                           {}, "group").codes;
    return e;
}

// The example matrix in compressed columns, with the zeros not stored.
struct CompressedColumns {
    std::vector<std::int32_t> col_start{0}, row_index;
    std::vector<double> values;
    explicit CompressedColumns(const Example& e) {
        for (std::size_t j = 0; j < e.columns; ++j) {
            for (std::size_t i = 0; i < e.rows; ++i)
                if (const double v = e.values[i * e.columns + j]; v != 0) {
                    row_index.push_back(static_cast<std::int32_t>(i));
                    values.push_back(v);
                }
            col_start.push_back(static_cast<std::int32_t>(values.size()));
        }
    }
    SparseColumnCounts view(const Example& e) const {
        return {e.rows, e.columns, col_start.data(), row_index.data(), values.data()};
    }
};

// The batch fixture's row for each feature, as the command line prints it.
std::vector<std::vector<std::string>> batch_rows() {
    return read_table(QUORVANE_FIXTURES "/counts_batch.tsv");
}

// The fits of estimate_rows without a profile summary, as batch gives them.
std::vector<ShapeFit> fit_each_row(const DenseCounts& m, const std::vector<std::uint8_t>& groups,
                                   EstimationMethod method, unsigned threads, const MatrixNames& names = {}) {
    std::vector<ShapeFit> fits;
    for (const ShapeEstimate& e : estimate_rows(kLinked, m, groups, {method, nullptr}, threads, names))
        fits.push_back(e.fit);
    return fits;
}
std::vector<ShapeFit> fit_each_row(const SparseColumnCounts& m, const std::vector<std::uint8_t>& groups,
                                   EstimationMethod method, unsigned threads) {
    std::vector<ShapeFit> fits;
    for (const ShapeEstimate& e : estimate_rows(kLinked, m, groups, {method, nullptr}, threads))
        fits.push_back(e.fit);
    return fits;
}

void expect_batch_bits(const std::vector<ShapeFit>& fits, const std::string& layout) {
    const auto rows = batch_rows();
    ASSERT_EQ(fits.size(), rows.size()) << layout;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(layout + ", " + rows[i][0]);
        EXPECT_EQ(bits(fits[i].theta), bits(parse_double(rows[i][1])));
        EXPECT_EQ(bits(fits[i].dispersion), bits(parse_double(rows[i][2])));
        if (rows[i][3] == "nan") {
            EXPECT_TRUE(std::isnan(fits[i].se));
        } else {
            EXPECT_EQ(bits(fits[i].se), bits(parse_double(rows[i][3])));
        }
        EXPECT_STREQ(outcome_name(fits[i].outcome), rows[i][4].c_str());
    }
}

TEST(HostCore, MatrixRowsInEveryLayoutGiveTheBatchBitsAtAnyThreadCount) {
    const Example e = read_example();
    std::vector<std::int32_t> column_major32(e.values.size());
    std::vector<std::int64_t> row_major64(e.values.size());
    for (std::size_t i = 0; i < e.rows; ++i)
        for (std::size_t j = 0; j < e.columns; ++j) {
            column_major32[j * e.rows + i] = static_cast<std::int32_t>(e.values[i * e.columns + j]);
            row_major64[i * e.columns + j] = static_cast<std::int64_t>(e.values[i * e.columns + j]);
        }
    const auto rows = static_cast<std::ptrdiff_t>(e.rows);
    const auto columns = static_cast<std::ptrdiff_t>(e.columns);
    const DenseCounts layouts[] = {
        {e.values.data(), ElementType::float64, e.rows, e.columns, columns, 1, false},
        {column_major32.data(), ElementType::int32, e.rows, e.columns, 1, rows, true},
        {row_major64.data(), ElementType::int64, e.rows, e.columns, columns, 1, false},
    };
    const char* names[] = {"float64 row-major", "int32 column-major", "int64 row-major"};
    for (int l = 0; l < 3; ++l)
        for (unsigned threads : {1u, 3u, 16u})
            expect_batch_bits(fit_each_row(layouts[l], e.groups, EstimationMethod::library, threads),
                              std::string(names[l]) + ", " + std::to_string(threads) + " threads");

    const CompressedColumns compressed(e);
    const SparseColumnCounts sparse = compressed.view(e);
    for (unsigned threads : {1u, 4u})
        expect_batch_bits(fit_each_row(sparse, e.groups, EstimationMethod::library, threads),
                          "sparse, " + std::to_string(threads) + " threads");
}

// Rows by the MLE: each row's fit is the single estimate of its counts, bit
// for bit, in every layout and at any thread count (the blocks reuse one
// histogram each, which must not carry anything from row to row).
TEST(HostCore, MatrixRowsByTheMleAreSingleEstimatesOfTheRows) {
    const Example e = read_example();
    std::vector<ShapeFit> expected(e.rows);
    std::vector<std::int32_t> row(e.columns);
    for (std::size_t i = 0; i < e.rows; ++i) {
        for (std::size_t j = 0; j < e.columns; ++j) row[j] = static_cast<std::int32_t>(e.values[i * e.columns + j]);
        expected[i] = fit_maximum_likelihood(histogram_of(row.data(), e.groups.data(), e.columns));
    }
    auto expect_rows = [&](const std::vector<ShapeFit>& fits, const std::string& layout) {
        ASSERT_EQ(fits.size(), expected.size()) << layout;
        for (std::size_t i = 0; i < fits.size(); ++i) {
            SCOPED_TRACE(layout + ", row " + std::to_string(i + 1));
            EXPECT_EQ(bits(fits[i].theta), bits(expected[i].theta));
            EXPECT_EQ(bits(fits[i].se), bits(expected[i].se));
            EXPECT_EQ(bits(fits[i].likelihood_maximiser), bits(expected[i].likelihood_maximiser));
            EXPECT_EQ(fits[i].outcome, expected[i].outcome);
            EXPECT_EQ(fits[i].method, EstimationMethod::mle);
        }
    };
    const DenseCounts dense{e.values.data(), ElementType::float64, e.rows, e.columns,
                            static_cast<std::ptrdiff_t>(e.columns), 1, false};
    for (unsigned threads : {1u, 3u, 16u})
        expect_rows(fit_each_row(dense, e.groups, EstimationMethod::mle, threads),
                    "dense, " + std::to_string(threads) + " threads");
    const CompressedColumns compressed(e);
    const SparseColumnCounts sparse = compressed.view(e);
    for (unsigned threads : {1u, 4u})
        expect_rows(fit_each_row(sparse, e.groups, EstimationMethod::mle, threads),
                    "sparse, " + std::to_string(threads) + " threads");
}

TEST(HostCore, FirstBadMatrixCountIsReportedWithItsRowAndColumn) {
    Example e = read_example();
    e.values[5 * e.columns + 7] = 2.5;   // row 6, column 8
    e.values[9 * e.columns + 1] = -1;    // a later row
    const DenseCounts m{e.values.data(), ElementType::float64, e.rows, e.columns,
                        static_cast<std::ptrdiff_t>(e.columns), 1, false};
    const MatrixNames names{[&](std::size_t i) { return e.ids[i]; },
                            [&](std::size_t j) { return e.samples[j]; }};
    // The later row may be read first by another thread: the earlier one is
    // still the one reported.
    for (unsigned threads : {1u, 8u, 16u}) {
        try {
            fit_each_row(m, e.groups, EstimationMethod::library, threads, names);
            ADD_FAILURE() << "no error";
        } catch (const DataError& err) {
            EXPECT_EQ(std::string(err.what()),
                      "row 6 ('" + e.ids[5] + "'), column 8 ('" + e.samples[7] +
                          "'): expected a whole number from 0 to 2147483647, found 2.5 (not a whole number)");
        }
    }
    const std::vector<std::uint8_t> short_groups(e.columns - 1, 0);
    EXPECT_THROW(fit_each_row(m, short_groups, EstimationMethod::library, 1), DataError);
}

TEST(HostCore, RIntegerMissingValueIsMissingNotNegative) {
    const std::vector<std::int32_t> counts{1, INT32_MIN, 3};
    CountVector v{counts.data(), ElementType::int32, counts.size(), 1, true};
    try {
        checked_counts(v);
        ADD_FAILURE() << "no error";
    } catch (const DataError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "counts, observation 2: expected a whole number from 0 to 2147483647, found NA (missing)");
    }
}

}  // namespace

// The exact 128-bit product by the compiler's type (where it has one) and
// by 32-bit halves (the 32-bit Windows build's): the same words, at the
// carries' edges and on random operands.
TEST(HostCore, WideProductsAgreeWithTheProductByHalves) {
    const std::uint64_t edges[] = {0, 1, 2, 0xffffffffu, 0x100000000u, 0x7fffffff80000001u,
                                   0x8000000000000000u, 0xffffffff00000000u, 0xffffffffffffffffu};
    std::uint64_t state = 0x9e3779b97f4a7c15u;
    std::vector<std::uint64_t> operands(std::begin(edges), std::end(edges));
    for (int i = 0; i < 64; ++i) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        operands.push_back(state);
    }
    for (const std::uint64_t a : operands)
        for (const std::uint64_t b : operands) {
            const Unsigned128 p = full_product(a, b), q = full_product_by_halves(a, b);
            EXPECT_EQ(p.high, q.high) << a << " * " << b;
            EXPECT_EQ(p.low, q.low) << a << " * " << b;
        }
    EXPECT_EQ(full_product(0xffffffffffffffffu, 0xffffffffffffffffu).high, 0xfffffffffffffffeu);
    EXPECT_EQ(full_product(0xffffffffffffffffu, 0xffffffffffffffffu).low, 1u);
}

