#include "profile_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace quorvane::cli {

namespace {

// The page and the plot area inside it, in SVG user units (pixels).
constexpr double kWidth = 760, kHeight = 500;
constexpr double kLeft = 78, kRight = 730, kTop = 78, kBottom = 432;
constexpr std::size_t kCurvePoints = 241;

std::string escape_xml(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default:
                // Control characters are not allowed in XML 1.0.
                if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') out += c;
        }
    }
    return out;
}

// A label: four significant digits, as people read it.
std::string label(double x) {
    if (std::isinf(x)) return x > 0 ? "\u221e" : "-\u221e";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4g", x);
    return buf;
}

// A coordinate: two decimals are a hundredth of a pixel.
std::string coord(double x) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", x);
    return buf;
}

// 1, 2 or 5 times a power of ten, about range/5.
double tick_step(double range) {
    const double raw = range / 5.0;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    const double f = raw / power;
    return (f < 1.5 ? 1.0 : f < 3.5 ? 2.0 : f < 7.5 ? 5.0 : 10.0) * power;
}

class Canvas {
public:
    Canvas(double theta_min, double theta_max, double deviance_max)
        : log_min_(std::log10(theta_min)),
          log_max_(std::log10(theta_max)),
          deviance_max_(deviance_max) {}

    double x(double theta) const {
        return kLeft + (std::log10(theta) - log_min_) / (log_max_ - log_min_) * (kRight - kLeft);
    }
    // Clamped a little beyond the plot so a huge deviance keeps a sane
    // coordinate; the clip path cuts it at the frame.
    double y(double deviance) const {
        const double d = std::min(deviance, 1.2 * deviance_max_);
        return kBottom - d / deviance_max_ * (kBottom - kTop);
    }
    double log_min() const { return log_min_; }
    double log_max() const { return log_max_; }
    double deviance_max() const { return deviance_max_; }

private:
    double log_min_, log_max_, deviance_max_;
};

void text(std::string& svg, double x, double y, const std::string& content,
          const char* anchor = "middle", const char* extra = "") {
    svg += "<text x=\"" + coord(x) + "\" y=\"" + coord(y) + "\" text-anchor=\"" + anchor + "\"" +
           extra + ">" + escape_xml(content) + "</text>\n";
}

void line(std::string& svg, double x1, double y1, double x2, double y2, const char* style) {
    svg += "<line x1=\"" + coord(x1) + "\" y1=\"" + coord(y1) + "\" x2=\"" + coord(x2) +
           "\" y2=\"" + coord(y2) + "\" " + style + "/>\n";
}

// Ticks on the log axis: every decade, with 2 and 5 between where the
// range spans fewer than three decades.
void x_axis(std::string& svg, const Canvas& c) {
    const bool fine = c.log_max() - c.log_min() < 3.0;
    for (int decade = static_cast<int>(std::floor(c.log_min())); decade <= std::ceil(c.log_max());
         ++decade) {
        for (const double m : {1.0, 2.0, 5.0}) {
            if (m != 1.0 && !fine) continue;
            const double theta = m * std::pow(10.0, decade);
            const double lt = std::log10(theta);
            if (lt < c.log_min() - 1e-9 || lt > c.log_max() + 1e-9) continue;
            const double x = c.x(theta);
            line(svg, x, kBottom, x, kBottom + 6, "stroke=\"#333\"");
            line(svg, x, kTop, x, kBottom, "stroke=\"#e4e4e4\"");
            text(svg, x, kBottom + 21, label(theta));
        }
    }
    text(svg, (kLeft + kRight) / 2, kBottom + 50, "\u03b8 (size; log scale)");
}

void y_axis(std::string& svg, const Canvas& c) {
    const double step = tick_step(c.deviance_max());
    for (double d = 0; d <= c.deviance_max() * (1 + 1e-9); d += step) {
        const double y = c.y(d);
        line(svg, kLeft - 6, y, kLeft, y, "stroke=\"#333\"");
        if (d > 0) line(svg, kLeft, y, kRight, y, "stroke=\"#e4e4e4\"");
        text(svg, kLeft - 10, y + 5, label(d), "end");
    }
    text(svg, 22, (kTop + kBottom) / 2,
         "deviance 2[\u2113(\u03b8\u0302) \u2212 \u2113(\u03b8)]", "middle",
         " transform=\"rotate(-90 22 255)\"");
}

// The curve as one path, broken where the deviance is not finite.
void curve(std::string& svg, const Canvas& c, const std::vector<host::ProfilePoint>& points) {
    std::string d;
    bool pen_down = false;
    for (const host::ProfilePoint& p : points) {
        if (!std::isfinite(p.deviance)) {
            pen_down = false;
            continue;
        }
        d += pen_down ? " L" : " M";
        d += coord(c.x(p.theta)) + " " + coord(c.y(p.deviance));
        pen_down = true;
    }
    svg += "<path clip-path=\"url(#plot)\" fill=\"none\" stroke=\"#1f4e9c\" stroke-width=\"2.2\" d=\"" +
           d.substr(d.empty() ? 0 : 1) + "\"/>\n";
}

// An arrow along the cut line from x_from to the frame at x_to, for an end
// that is not there: 0 or +inf.
void open_end(std::string& svg, double x_from, double x_to, double y, const std::string& what) {
    line(svg, x_from, y, x_to, y, "stroke=\"#b3261e\" stroke-width=\"2.5\"");
    const double dir = x_to > x_from ? 1.0 : -1.0;
    svg += "<path fill=\"#b3261e\" d=\"M" + coord(x_to) + " " + coord(y) + " L" +
           coord(x_to - dir * 11) + " " + coord(y - 6) + " L" + coord(x_to - dir * 11) + " " +
           coord(y + 6) + " Z\"/>\n";
    text(svg, x_to - dir * 6, y - 12, what, dir > 0 ? "end" : "start", " fill=\"#b3261e\"");
}

// Where labels may go: boxes in the plot's coordinates that the curve and
// the labels already placed leave free. Text is measured by DejaVu Sans's
// advance widths at 13 px (digits 8.3 px, space and period 4.1, brackets
// 5.1, other glyphs at most about 8), 5% wider so that the other sans-serif
// fonts of the list, all narrower, fit too.
struct Box {
    double x0, y0, x1, y1;
    bool overlaps(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

double text_width(const std::string& content) {
    double width = 0;
    for (const char ch : content) {
        const auto byte = static_cast<unsigned char>(ch);
        if ((byte & 0xC0) == 0x80) continue;  // UTF-8: a character's later bytes
        width += (ch >= '0' && ch <= '9')            ? 8.3
                 : (ch == ' ' || ch == '.' || ch == ',') ? 4.1
                 : (ch == '(' || ch == ')' || ch == '[' || ch == ']') ? 5.1
                                                                      : 7.8;
    }
    return 1.05 * width;
}

// The box of a text at (x, y) with the anchor, one 13 px line, 3 px margin.
Box text_box(double x, double y, const std::string& content, const char* anchor) {
    const double w = text_width(content);
    const double left = std::string(anchor) == "end" ? x - w : std::string(anchor) == "start" ? x : x - w / 2;
    return {left - 3, y - 13 - 3, left + w + 3, y + 4 + 3};
}

class Layout {
public:
    Layout(const Canvas& c, const std::vector<host::ProfilePoint>& points) {
        // The curve as the points drawn, with points between them so that a
        // steep segment crossing a box is caught.
        const host::ProfilePoint* last = nullptr;
        for (const host::ProfilePoint& p : points) {
            if (!std::isfinite(p.deviance)) {
                last = nullptr;
                continue;
            }
            const double x = c.x(p.theta), y = c.y(p.deviance);
            if (last) {
                const double lx = c.x(last->theta), ly = c.y(last->deviance);
                const int steps = 1 + static_cast<int>(std::hypot(x - lx, y - ly) / 2);
                for (int k = 1; k < steps; ++k)
                    curve_.push_back({lx + (x - lx) * k / steps, ly + (y - ly) * k / steps});
            }
            curve_.push_back({x, y});
            last = &p;
        }
    }

    void take(const Box& b) { taken_.push_back(b); }

    // Within the frame, and clear of the curve and of every box taken.
    bool free(const Box& b) const {
        if (b.x0 < kLeft || b.x1 > kRight || b.y0 < kTop || b.y1 > kBottom) return false;
        for (const Box& t : taken_)
            if (b.overlaps(t)) return false;
        for (const auto& [x, y] : curve_)
            if (x > b.x0 - 1.5 && x < b.x1 + 1.5 && y > b.y0 - 1.5 && y < b.y1 + 1.5) return false;
        return true;
    }

private:
    std::vector<std::pair<double, double>> curve_;
    std::vector<Box> taken_;
};

struct Placement {
    double x, y;
    const char* anchor;
};

// The first of the candidates where `content` is free, taken; false if none
// is.
bool try_place(Layout& layout, const std::string& content, const std::vector<Placement>& candidates,
               Placement& chosen) {
    for (const Placement& p : candidates) {
        const Box b = text_box(p.x, p.y, content, p.anchor);
        if (layout.free(b)) {
            layout.take(b);
            chosen = p;
            return true;
        }
    }
    return false;
}

// As try_place; the first candidate if none is free.
Placement place(Layout& layout, const std::string& content, const std::vector<Placement>& candidates) {
    Placement chosen = candidates[0];
    if (!try_place(layout, content, candidates, chosen))
        layout.take(text_box(chosen.x, chosen.y, content, chosen.anchor));
    return chosen;
}

// Places for the label of a vertical line at x: beside it, on the side
// `outward` first (the right for true), then the other, from the top down.
std::vector<Placement> beside_line(double x, bool right_first) {
    std::vector<Placement> beside;
    for (const double y : {kTop + 16.0, kTop + 36.0, kTop + 56.0, kTop + 76.0, kBottom - 30.0,
                           kBottom - 50.0})
        for (const bool right : {right_first, !right_first})
            beside.push_back({right ? x + 5 : x - 5, y, right ? "start" : "end"});
    return beside;
}

}  // namespace

std::string profile_svg(const std::string& source, const GroupReport& groups,
                        const host::ShapeFit& fit, const host::ProfileSummary& summary,
                        const ProfileCurveMaker& make_curve) {
    const host::ProfileInterval& interval = summary.interval;
    const host::ProfileRange range = profile_plot_range(fit, interval);
    const std::vector<host::ProfilePoint> points = make_curve(range, kCurvePoints);
    const double q = summary.level.cut;
    // The deviance axis runs to 2.5 q, or to the curve's highest point within
    // the range if that is lower (a profile that levels off below it).
    double highest = 0;
    for (const host::ProfilePoint& p : points)
        if (std::isfinite(p.deviance)) highest = std::max(highest, p.deviance);
    const double deviance_max = std::max(1.2 * q, std::min(2.5 * q, 1.1 * highest));
    const Canvas c(range.theta_min, range.theta_max, deviance_max);

    std::string svg;
    svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + coord(kWidth) +
           "\" height=\"" + coord(kHeight) + "\" viewBox=\"0 0 " + coord(kWidth) + " " +
           coord(kHeight) + "\" font-family=\"DejaVu Sans, Helvetica, Arial, sans-serif\" " +
           "font-size=\"13\">\n";
    svg += "<title>" + escape_xml("Profile likelihood of theta: " + source) + "</title>\n";
    svg += "<defs><clipPath id=\"plot\"><rect x=\"" + coord(kLeft) + "\" y=\"" + coord(kTop) +
           "\" width=\"" + coord(kRight - kLeft) + "\" height=\"" + coord(kBottom - kTop) +
           "\"/></clipPath></defs>\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";

    // Title: the data and the groups; below it, the numbers the picture shows.
    text(svg, kWidth / 2, 26,
         "Profile likelihood of \u03b8: " + source + " (groups " + groups.names[0] + ", " +
             groups.names[1] + ", " + groups.names[2] + ")",
         "middle", " font-size=\"15\" font-weight=\"bold\"");
    const std::string lower_text = interval.lower == 0.0 ? "0" : label(interval.lower);
    const std::string upper_text = std::isinf(interval.upper) ? "\u221e)" : label(interval.upper) + "]";
    std::string subtitle = "\u03b8\u0302 = " + label(fit.theta) + " (" + host::method_name(fit.method) + "), " +
                           label(100 * summary.level.level) + "% interval [" + lower_text + ", " +
                           upper_text;
    if (!std::isnan(summary.test.lr))
        subtitle += ", LR = " + label(summary.test.lr) + ", p = " + label(summary.test.p_value);
    text(svg, kWidth / 2, 48, subtitle);

    // The interval as a band, between its finite ends or the frame.
    const double band_from = interval.lower > 0 ? std::max(kLeft, c.x(interval.lower)) : kLeft;
    const double band_to = std::isinf(interval.upper) ? kRight : std::min(kRight, c.x(interval.upper));
    svg += "<rect x=\"" + coord(band_from) + "\" y=\"" + coord(kTop) + "\" width=\"" +
           coord(band_to - band_from) + "\" height=\"" + coord(kBottom - kTop) +
           "\" fill=\"#fbe3a6\" fill-opacity=\"0.55\"/>\n";

    x_axis(svg, c);
    y_axis(svg, c);

    // No label crosses the curve or a line of the ends or of theta_hat.
    Layout layout(c, points);
    for (const double at : {interval.lower, interval.upper, fit.theta})
        if (std::isfinite(at) && at > 0) layout.take({c.x(at) - 1.5, kTop, c.x(at) + 1.5, kBottom});

    // The cut; its label comes after the ends', where the curve is not.
    const double y_cut = c.y(q);
    line(svg, kLeft, y_cut, kRight, y_cut, "stroke=\"#b3261e\" stroke-dasharray=\"7 5\"");

    // The ends: a line where there is one, an arrow off the plot where the
    // end is 0 or +inf.
    if (interval.lower > 0) {
        const double x = c.x(interval.lower);
        line(svg, x, kTop, x, kBottom, "stroke=\"#8a6d00\" stroke-width=\"1.5\"");
        // Beside the line, inside the frame.
        const std::string what = "lower " + label(interval.lower);
        const Placement at = place(layout, what, beside_line(x, false));
        text(svg, at.x, at.y, what, at.anchor, " fill=\"#8a6d00\"");
    } else {
        open_end(svg, kLeft + 70, kLeft, y_cut, "lower \u2192 0");
        layout.take(text_box(kLeft + 6, y_cut - 12, "lower \u2192 0", "start"));
    }
    if (!std::isinf(interval.upper)) {
        const double x = c.x(interval.upper);
        line(svg, x, kTop, x, kBottom, "stroke=\"#8a6d00\" stroke-width=\"1.5\"");
        const std::string what = "upper " + label(interval.upper);
        const Placement at = place(layout, what, beside_line(x, true));
        text(svg, at.x, at.y, what, at.anchor, " fill=\"#8a6d00\"");
    } else {
        open_end(svg, kRight - 70, kRight, y_cut, "upper \u2192 \u221e");
        layout.take(text_box(kRight - 6, y_cut - 12, "upper \u2192 \u221e", "end"));
    }

    // theta_hat: a line where it is finite, an arrow at the right edge where
    // it is +inf (no overdispersion: the likelihood still rises there).
    if (std::isfinite(fit.theta) && fit.theta > 0) {
        // Beside its line, never across it: to the right, else the left,
        // at the first height clear of the curve and the other labels.
        const double x = c.x(fit.theta);
        line(svg, x, kTop, x, kBottom, "stroke=\"#1f4e9c\" stroke-dasharray=\"3 3\"");
        const std::string what = "\u03b8\u0302 " + label(fit.theta);
        const Placement at = place(layout, what, beside_line(x, true));
        text(svg, at.x, at.y, what, at.anchor, " fill=\"#1f4e9c\"");
    } else if (std::isinf(fit.theta)) {
        open_end(svg, kRight - 90, kRight, kBottom - 14, "\u03b8\u0302 = \u221e");
        layout.take(text_box(kRight - 6, kBottom - 26, "\u03b8\u0302 = \u221e", "end"));
    }

    // The cut's label: just below or above the line, from the right edge
    // leftwards, where the curve and the other labels leave room; without
    // the level (the subtitle gives it) where the whole does not fit.
    std::vector<Placement> along_cut;
    for (double x = kRight - 4; x > kLeft + 60; x -= 8)
        for (const double dy : {17.0, -7.0}) along_cut.push_back({x, y_cut + dy, "end"});
    const std::string cut_short = "\u03c7\u00b2\u2081 cut " + label(q);
    const std::string cut_long = cut_short + " (level " + label(summary.level.level) + ")";
    Placement cut_at = along_cut[0];
    const bool long_fits = try_place(layout, cut_long, along_cut, cut_at);
    if (!long_fits) cut_at = place(layout, cut_short, along_cut);
    text(svg, cut_at.x, cut_at.y, long_fits ? cut_long : cut_short, cut_at.anchor,
         " fill=\"#b3261e\"");

    curve(svg, c, points);
    svg += "<rect x=\"" + coord(kLeft) + "\" y=\"" + coord(kTop) + "\" width=\"" +
           coord(kRight - kLeft) + "\" height=\"" + coord(kBottom - kTop) +
           "\" fill=\"none\" stroke=\"#333\"/>\n";
    svg += "</svg>\n";
    return svg;
}

}  // namespace quorvane::cli
