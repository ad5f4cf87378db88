#include "output_format.h"

#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

namespace quorvane::cli {

void append_number(std::string& out, double x) {
    if (std::isnan(x)) {
        out += "nan";
        return;
    }
    if (std::isinf(x)) {
        out += x > 0 ? "inf" : "-inf";
        return;
    }
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, x);
    out.append(buf, r.ptr);
}

std::string format_number(double x) {
    std::string s;
    append_number(s, x);
    return s;
}

namespace {

void pad_to(std::string& out, std::size_t line_start, std::size_t width) {
    while (out.size() - line_start < width) out += ' ';
}

std::string group_table(const GroupReport& groups) {
    std::size_t name_width = 5;  // "group"
    for (const auto& n : groups.names) name_width = std::max(name_width, n.size());
    std::array<std::string, 3> sizes;
    std::size_t size_width = 4;  // "size"
    for (int k = 0; k < 3; ++k) {
        sizes[k] = std::to_string(groups.parameters.sizes[k]);
        size_width = std::max(size_width, sizes[k].size());
    }
    std::string out;
    std::size_t start = out.size();
    out += "group";
    pad_to(out, start, name_width + 2);
    out.append(size_width - 4, ' ');
    out += "size  mean\n";
    for (int k = 0; k < 3; ++k) {
        start = out.size();
        out += groups.names[k];
        pad_to(out, start, name_width + 2);
        out.append(size_width - sizes[k].size(), ' ');
        out += sizes[k];
        out += "  ";
        append_number(out, groups.parameters.means[k]);
        out += '\n';
    }
    return out;
}

// The outcome in words. No overdispersion with LR above the cut is the
// likelihood peaking past the top of the search: theta is reported as inf,
// yet the data rule out the Poisson model at the interval's level (whose
// upper end is then finite), so it must not be called Poisson.
const char* outcome_in_words(host::Outcome outcome, const host::ProfileSummary* profile) {
    switch (outcome) {
        case host::Outcome::estimate:
            return "estimate";
        case host::Outcome::no_overdispersion:
            if (profile && profile->test.lr > profile->level.cut)
                return "no overdispersion (theta = inf: the likelihood still rises at the top of "
                       "the search and peaks beyond it, yet lr exceeds the cut: at this level "
                       "the data rule out Poisson, with theta larger than the search reports)";
            return "no overdispersion (theta = inf: the likelihood still rises at the top of "
                   "the search; the data look Poisson)";
        case host::Outcome::boundary:
            return "boundary (theta = 0: the likelihood rises towards theta -> 0)";
        case host::Outcome::no_information:
            return "no information (every count is 0, or no group has two observations: the "
                   "data say nothing about dispersion)";
        case host::Outcome::no_estimate:
            break;
    }
    return "no estimate (the Newton iteration left the domain of the score)";
}

nlohmann::ordered_json json_number(double x) {
    if (!std::isfinite(x)) return nullptr;
    return x;
}

nlohmann::ordered_json json_groups(const GroupReport& groups) {
    auto list = nlohmann::ordered_json::array();
    for (int k = 0; k < 3; ++k) {
        nlohmann::ordered_json g;
        g["name"] = groups.names[k];
        g["size"] = groups.parameters.sizes[k];
        g["mean"] = json_number(groups.parameters.means[k]);
        list.push_back(std::move(g));
    }
    return list;
}

std::string dump(const nlohmann::ordered_json& j) {
    // Names that are not valid UTF-8 are written with U+FFFD in place of the
    // bad bytes rather than failing the whole output.
    return j.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

// The interval and the test in words, after the outcome. An open end says
// why it is open; a missing interval says there is none.
void append_profile_text(std::string& out, const host::ShapeFit& fit, const host::ProfileSummary& p) {
    out += "level       ";
    append_number(out, p.level.level);
    const host::ProfileInterval& i = p.interval;
    if (std::isnan(i.lower) || std::isnan(i.upper)) {
        out += "\ninterval    none (";
        out += fit.outcome == host::Outcome::no_information ? "the data say nothing about dispersion"
               : fit.outcome == host::Outcome::boundary     ? "the likelihood is -inf at theta = 0"
                                                      : "no estimate to take it around";
        out += ')';
    } else {
        out += "\nlower       ";
        append_number(out, i.lower);
        if (i.lower == 0.0) out += " (the profile stays within the cut as theta -> 0)";
        out += "\nupper       ";
        append_number(out, i.upper);
        if (std::isinf(i.upper))
            out += " (the profile stays within the cut as theta -> inf: Poisson is not ruled out)";
    }
    out += "\nlr          ";
    append_number(out, p.test.lr);
    out += "\np           ";
    append_number(out, p.test.p_value);
    out += '\n';
}

}  // namespace

std::string estimate_as_text(const GroupReport& groups, const host::ShapeFit& fit,
                             const host::ProfileSummary* profile) {
    std::string out = group_table(groups);
    out += "\nmethod      ";
    out += host::method_name(fit.method);
    out += "\ntheta       ";
    append_number(out, fit.theta);
    out += "\ndispersion  ";
    append_number(out, fit.dispersion);
    out += "\nse          ";
    append_number(out, fit.se);
    out += "\noutcome     ";
    out += outcome_in_words(fit.outcome, profile);
    out += '\n';
    if (profile) append_profile_text(out, fit, *profile);
    return out;
}

std::string estimate_as_json(const GroupReport& groups, const host::ShapeFit& fit,
                             const host::ProfileSummary* profile) {
    nlohmann::ordered_json j;
    j["groups"] = json_groups(groups);
    j["method"] = host::method_name(fit.method);
    j["theta"] = json_number(fit.theta);
    j["dispersion"] = json_number(fit.dispersion);
    j["se"] = json_number(fit.se);
    j["outcome"] = host::outcome_name(fit.outcome);
    if (profile) {
        j["log_likelihood"] = json_number(profile->log_likelihood);
        j["poisson_log_likelihood"] = json_number(profile->poisson_log_likelihood);
        const host::ProfileInterval& i = profile->interval;
        if (std::isnan(i.lower) || std::isnan(i.upper)) {
            j["interval"] = nullptr;
        } else {
            nlohmann::ordered_json interval;
            interval["level"] = profile->level.level;
            interval["lower"] = i.lower;
            interval["upper"] = json_number(i.upper);  // null: open, +inf
            j["interval"] = std::move(interval);
        }
        if (std::isnan(profile->test.lr)) {
            j["test"] = nullptr;
        } else {
            nlohmann::ordered_json test;
            test["lr"] = profile->test.lr;
            test["p"] = profile->test.p_value;
            j["test"] = std::move(test);
        }
    }
    return dump(j);
}

std::string score_as_text(const GroupReport& groups, double theta, double score) {
    std::string out = group_table(groups);
    out += "\ntheta  ";
    append_number(out, theta);
    out += "\nscore  ";
    append_number(out, score);
    out += '\n';
    return out;
}

std::string score_as_json(const GroupReport& groups, double theta, double score) {
    nlohmann::ordered_json j;
    j["groups"] = json_groups(groups);
    j["theta"] = json_number(theta);
    j["score"] = json_number(score);
    return dump(j);
}

std::string_view batch_header(bool with_interval) noexcept {
    return with_interval ? "id\ttheta\tdispersion\tse\toutcome\tlower\tupper\tlr\tp\n"
                         : "id\ttheta\tdispersion\tse\toutcome\n";
}

void append_batch_row(std::string& out, std::string_view id, const host::ShapeFit& fit,
                      const host::ProfileSummary* profile) {
    out += id;
    out += '\t';
    append_number(out, fit.theta);
    out += '\t';
    append_number(out, fit.dispersion);
    out += '\t';
    append_number(out, fit.se);
    out += '\t';
    out += host::outcome_name(fit.outcome);
    if (profile) {
        for (const double x : {profile->interval.lower, profile->interval.upper, profile->test.lr,
                               profile->test.p_value}) {
            out += '\t';
            append_number(out, x);
        }
    }
    out += '\n';
}

}  // namespace quorvane::cli
