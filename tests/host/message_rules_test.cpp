// The host's rules and the messages every front end passes on: how a
// user's text is quoted, the group rule one label at a time, repeated
// feature names, and the option checks beyond the shared bad-input fixture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "feature_names.h"
#include "group_coding.h"
#include "message_text.h"
#include "option_rules.h"
#include "usage_error.h"

namespace {

using namespace quorvane::host;

// Every byte a terminal could act on, and every byte that is not part of
// well-formed UTF-8, is written \xNN, so two different fields never print
// alike (a Latin-1 'é' and 'è' both became U+FFFD on a UTF-8 terminal);
// well-formed UTF-8 is shown as it is; the cut falls at a character
// boundary.
TEST(MessageText, DescribeFieldQuotesEveryFieldDistinctly) {
    const std::string forty(40, 'x');
    const std::string thirty_nine(39, 'x');
    struct Case {
        const char* name;
        std::string text, shown;
    };
    const Case cases[] = {
        {"empty", "", "an empty field"},
        {"plain", "abc", "'abc'"},
        {"quote and backslash", "it's a\\b", "'it\\x27s a\\x5Cb'"},
        {"control bytes", "a\nb\x1b[2J\x7f", "'a\\x0Ab\\x1B[2J\\x7F'"},
        {"UTF-8 kept", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "'caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80'"},
        {"U+FFFD itself kept", "\xEF\xBF\xBD", "'\xEF\xBF\xBD'"},
        {"Latin-1 e acute", "caf\xE9", "'caf\\xE9'"},
        {"Latin-1 e grave", "caf\xE8", "'caf\\xE8'"},
        {"stray continuation byte", "a\x80" "b", "'a\\x80b'"},
        {"overlong slash", "\xC0\xAF", "'\\xC0\\xAF'"},
        {"overlong three bytes", "\xE0\x80\xAF", "'\\xE0\\x80\\xAF'"},
        {"surrogate", "\xED\xA0\x80", "'\\xED\\xA0\\x80'"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", "'\\xF4\\x90\\x80\\x80'"},
        {"character cut short at the end", "ab\xE2\x82", "'ab\\xE2\\x82'"},
        {"lead byte before ASCII", "\xC3" "a", "'\\xC3a'"},
        {"written escape is not an escape", "caf\\xE9", "'caf\\x5CxE9'"},
        {"40 bytes whole", forty, "'" + forty + "'"},
        {"41 bytes cut", forty + "y", "'" + forty + "...'"},
        {"character across the cut", thirty_nine + "\xC3\xA9", "'" + thirty_nine + "...'"},
        {"invalid byte is one byte", thirty_nine + "\xE9" "z", "'" + thirty_nine + "\\xE9...'"},
    };
    for (const Case& c : cases) EXPECT_EQ(describe_field(c.text), c.shown) << c.name;
}

TEST(MessageText, EscapeNameWritesControlBytesOnly) {
    EXPECT_EQ(escape_name("out\n.tsv"), "out\\x0A.tsv");
    EXPECT_EQ(escape_name("dir/it's caf\xC3\xA9.tsv"), "dir/it's caf\xC3\xA9.tsv");
}

// The group rule one label at a time, with the message for each problem.
TEST(GroupCoding, CoderCodesLabelsOrSaysWhyNot) {
    struct Case {
        const char* name;
        std::vector<std::string> order;   // empty: free order
        std::vector<std::string> labels;  // the last one may be refused
        std::vector<int> codes;           // one per label accepted
        std::string problem;              // message for the refused label, or ""
        std::string finish;               // finish_problem() after the accepted labels
    };
    const Case cases[] = {
        {"free order: first appearance", {}, {"b", "a", "b", "c", "a"}, {0, 1, 0, 2, 1}, "", ""},
        {"free order: too few groups", {}, {"a", "a", "b"}, {0, 0, 1}, "",
         "expected exactly 3 groups, found 2 ('a', 'b')"},
        {"free order: no label", {}, {}, {}, "", "expected exactly 3 groups, found 0"},
        {"free order: fourth label", {}, {"a", "b", "c", "a", "d"}, {0, 1, 2, 0},
         "group, observation 5: expected exactly 3 groups ('a', 'b', 'c'), found a fourth, 'd'", ""},
        {"free order: fourth label in Latin-1", {}, {"a", "b", "c", "\xE9"}, {0, 1, 2},
         "group, observation 4: expected exactly 3 groups ('a', 'b', 'c'), found a fourth, '\\xE9'", ""},
        {"free order: empty label is a label", {}, {"", "b"}, {0, 1}, "",
         "expected exactly 3 groups, found 2 (an empty field, 'b')"},
        {"fixed order with an empty group", {"c", "a", "b"}, {"a", "a", "c"}, {1, 1, 0}, "", ""},
        {"fixed order: label not in it", {"c", "a", "b"}, {"a", "x\n"}, {1},
         "group, observation 2: expected one of the groups 'c', 'a', 'b', found 'x\\x0A'", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GroupCoder coder(c.order);
        std::vector<int> codes;
        std::string problem;
        for (std::size_t i = 0; i < c.labels.size(); ++i) {
            std::uint8_t code = 99;
            const GroupProblem p = coder.add(c.labels[i], code);
            if (p != GroupProblem::none) {
                EXPECT_EQ(code, 99) << "a refused label sets no code";
                problem = coder.message("group, observation " + std::to_string(i + 1), p, c.labels[i]);
                break;
            }
            codes.push_back(code);
        }
        EXPECT_EQ(codes, c.codes);
        EXPECT_EQ(problem, c.problem);
        EXPECT_EQ(coder.finish_problem(), c.finish);
        // A refused label leaves the coder as it was.
        std::array<std::int64_t, 3> sizes{};
        for (int code : c.codes) ++sizes[static_cast<std::size_t>(code)];
        EXPECT_EQ(coder.sizes(), sizes);
    }
    EXPECT_EQ(group_count_message({"a", "b", "c", "d", "e", "f"}),
              "expected exactly 3 groups, found 6 ('a', 'b', 'c', 'd', 'e', ...)");
}

// Labels held as indices into a table of entries code as the labels
// themselves do: the same codes, groups and sizes, or the same error
// naming the same observation. The table holds each label twice (two
// entries of one text, as two encodings of one string in R), and the
// observations use the two copies in turn.
TEST(GroupCoding, IndexedLabelsCodeAsTheirTexts) {
    struct Case {
        const char* name;
        std::vector<std::string> order;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        {"free order", {}, {"b", "a", "b", "c", "a", "c", "b"}},
        {"free order: fourth label", {}, {"a", "b", "a", "c", "d", "a"}},
        {"free order: too few groups", {}, {"a", "b", "a", "b"}},
        {"fixed order with an empty group", {"c", "a", "b"}, {"a", "a", "c", "a"}},
        {"fixed order: label not in it", {"c", "a", "b"}, {"a", "b", "x", "c"}},
    };
    const auto outcome = [](const std::function<GroupCoding()>& code) {
        try {
            const GroupCoding c = code();
            std::string s = c.labels[0] + "|" + c.labels[1] + "|" + c.labels[2] + " sizes";
            for (std::int64_t n : c.sizes) s += " " + std::to_string(n);
            s += " codes";
            for (std::uint8_t k : c.codes) s += " " + std::to_string(k);
            return s;
        } catch (const std::exception& e) {
            return std::string("error: ") + e.what();
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> entries;
        std::vector<std::int32_t> index;
        for (std::size_t i = 0; i < c.labels.size(); ++i) {
            std::size_t k = 0;
            while (k < entries.size() && entries[k] != c.labels[i]) k += 2;
            if (k == entries.size()) {
                entries.push_back(c.labels[i]);
                entries.push_back(c.labels[i]);
            }
            index.push_back(static_cast<std::int32_t>(k + i % 2 + 1));  // 1-based, as a factor's codes
        }
        const IndexedLabels indexed{index.data(), 1, entries.size(),
                                    [&](std::size_t k) -> std::string_view { return entries[k]; }};
        const std::string by_text = outcome([&] {
            return code_groups(c.labels.size(), [&](std::size_t i) -> std::string_view { return c.labels[i]; },
                               c.order, "group");
        });
        EXPECT_EQ(outcome([&] { return code_groups(c.labels.size(), indexed, c.order, "group"); }), by_text);
    }
}

TEST(GroupCoding, OrderIsThreeDifferentLabels) {
    struct Case {
        std::vector<std::string> order;
        std::string message;  // "" where accepted
    };
    const Case cases[] = {
        {{}, ""},
        {{"a", "b", "c"}, ""},
        {{"a", "b"}, "order: expected 3 group labels, found 2"},
        {{"a", "b", "c", "d"}, "order: expected 3 group labels, found 4"},
        {{"a", "", "c"}, "order: expected a group label, found an empty one"},
        {{"b", "a\x1b", "a\x1b"}, "order: expected 3 different group labels, found 'a\\x1B' twice"},
    };
    for (const Case& c : cases) {
        try {
            EXPECT_EQ(checked_group_order(c.order, "order"), c.order);
            EXPECT_EQ(c.message, "");
        } catch (const UsageError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(FeatureNames, RepeatedNamesAreSaidOnce) {
    struct Case {
        const char* name;
        std::vector<std::string> names;
        std::string note;
    };
    const std::string rest = "; every row is estimated and named as given";
    const Case cases[] = {
        {"distinct", {"g1", "g2", "g3"}, ""},
        {"none", {}, ""},
        {"empty names are not compared", {"", "g", ""}, ""},
        {"one repeat", {"g1", "g2", "g1"}, "1 feature name repeats, first 'g1' (rows 1 and 3)" + rest},
        {"each repeated name counted once", {"a", "b", "a", "b", "a"},
         "2 feature names repeat, first 'a' (rows 1 and 3)" + rest},
        {"first by its second appearance", {"a", "b", "b", "a"},
         "2 feature names repeat, first 'b' (rows 2 and 3)" + rest},
        {"quoted as every field", {"g\n\xE9", "g\n\xE9"},
         "1 feature name repeats, first 'g\\x0A\\xE9' (rows 1 and 2)" + rest},
    };
    for (const Case& c : cases)
        EXPECT_EQ(repeated_names_note(c.names.size(), [&](std::size_t i) -> std::string_view { return c.names[i]; }),
                  c.note)
            << c.name;
}

// What the shared fixture does not show: the limits themselves, and the
// double form of the thread count (R's numbers) refusing what is no whole
// number. NaN is written NA, as in every message about a count.
TEST(OptionRules, ThetaAndThreadsAtTheirLimits) {
    EXPECT_EQ(checked_theta(5e-324), 5e-324);
    EXPECT_EQ(checked_theta(1.7976931348623157e308), 1.7976931348623157e308);
    EXPECT_EQ(checked_threads(0LL), 0u);
    EXPECT_EQ(checked_threads(4096LL), 4096u);
    EXPECT_EQ(checked_threads(4096.0), 4096u);
    EXPECT_GE(threads_to_use(0), 1u);
    EXPECT_LE(threads_to_use(0), max_threads);
    struct Case {
        double value;
        const char* message;
    };
    const Case threads[] = {
        {2.5, "threads: expected a whole number from 0 (one per core) to 4096, found 2.5"},
        {NAN, "threads: expected a whole number from 0 (one per core) to 4096, found NA"},
        {INFINITY, "threads: expected a whole number from 0 (one per core) to 4096, found inf"},
        {4097, "threads: expected a whole number from 0 (one per core) to 4096, found 4097"},
    };
    for (const Case& c : threads) {
        try {
            checked_threads(c.value);
            ADD_FAILURE() << c.message;
        } catch (const UsageError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    const Case thetas[] = {
        {NAN, "--theta: expected a finite number greater than 0, found NA"},
        {-0.0, "--theta: expected a finite number greater than 0, found -0"},
        {-INFINITY, "--theta: expected a finite number greater than 0, found -inf"},
    };
    for (const Case& c : thetas) {
        try {
            checked_theta(c.value, "--theta");
            ADD_FAILURE() << c.message;
        } catch (const UsageError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

}  // namespace
