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

    // The cut.
    const double y_cut = c.y(q);
    line(svg, kLeft, y_cut, kRight, y_cut, "stroke=\"#b3261e\" stroke-dasharray=\"7 5\"");
    text(svg, kRight - 4, y_cut + 17,
         "\u03c7\u00b2\u2081 cut " + label(q) + " (level " + label(summary.level.level) + ")", "end",
         " fill=\"#b3261e\"");

    // The ends: a line where there is one, an arrow off the plot where the
    // end is 0 or +inf.
    if (interval.lower > 0) {
        const double x = c.x(interval.lower);
        line(svg, x, kTop, x, kBottom, "stroke=\"#8a6d00\" stroke-width=\"1.5\"");
        // Beside the line, inside the frame.
        const bool room_left = x - kLeft > 95;
        text(svg, room_left ? x - 5 : x + 5, kTop + 16, "lower " + label(interval.lower),
             room_left ? "end" : "start", " fill=\"#8a6d00\"");
    } else {
        open_end(svg, kLeft + 70, kLeft, y_cut, "lower \u2192 0");
    }
    if (!std::isinf(interval.upper)) {
        const double x = c.x(interval.upper);
        line(svg, x, kTop, x, kBottom, "stroke=\"#8a6d00\" stroke-width=\"1.5\"");
        const bool room_right = kRight - x > 95;
        text(svg, room_right ? x + 5 : x - 5, kTop + 16, "upper " + label(interval.upper),
             room_right ? "start" : "end", " fill=\"#8a6d00\"");
    } else {
        open_end(svg, kRight - 70, kRight, y_cut, "upper \u2192 \u221e");
    }

    // theta_hat: a line where it is finite, an arrow at the right edge where
    // it is +inf (no overdispersion: the likelihood still rises there).
    if (std::isfinite(fit.theta) && fit.theta > 0) {
        const double x = c.x(fit.theta);
        line(svg, x, kTop, x, kBottom, "stroke=\"#1f4e9c\" stroke-dasharray=\"3 3\"");
        text(svg, x, kTop + 36, "\u03b8\u0302 " + label(fit.theta), "middle", " fill=\"#1f4e9c\"");
    } else if (std::isinf(fit.theta)) {
        open_end(svg, kRight - 90, kRight, kBottom - 14, "\u03b8\u0302 = \u221e");
    }

    curve(svg, c, points);
    svg += "<rect x=\"" + coord(kLeft) + "\" y=\"" + coord(kTop) + "\" width=\"" +
           coord(kRight - kLeft) + "\" height=\"" + coord(kBottom - kTop) +
           "\" fill=\"none\" stroke=\"#333\"/>\n";
    svg += "</svg>\n";
    return svg;
}

}  // namespace quorvane::cli
