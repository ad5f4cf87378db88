// quorvane._core: the Python package's bridge to the host core and the
// library, both compiled into this module.
//
// The module converts Python objects into what the core reads (a buffer's
// elements where they already are int32, int64 or float64, Python numbers
// into doubles) and the core's results back into Python objects. Everything
// about the statistics, and every check of a count's value, is the core's:
// its DataError becomes ValueError with the core's message. A value of the
// wrong type (a string, a boolean, an object that is no number) is this
// module's TypeError, worded as the core words a count's message.
//
// The core runs with the GIL released, so other Python threads go on while
// an estimate or a matrix is fitted. A matrix's rows stop at Ctrl-C: the
// core polls a check that takes the GIL back for Python's signal handlers,
// and the KeyboardInterrupt they raise is raised once the core has joined
// its threads.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "count_rules.h"
#include "data_error.h"
#include "count_histogram.h"
#include "estimation_method.h"
#include "feature_names.h"
#include "group_coding.h"
#include "grouped_counts.h"
#include "interruption.h"
#include "maximum_likelihood.h"
#include "message_text.h"
#include "option_rules.h"
#include "outcome.h"
#include "profile_likelihood.h"
#include "row_estimates.h"
#include "shape_estimate.h"
#include "shape_fit.h"
#include "shape_functions.h"
#include "usage_error.h"

namespace py = pybind11;
namespace host = quorvane::host;

namespace {

const host::ShapeFunctions library{&erste_Abl_func, &newton_Shape};

// The outcomes in the order of their codes in the results.
constexpr host::Outcome outcomes[] = {
    host::Outcome::estimate, host::Outcome::no_overdispersion, host::Outcome::boundary,
    host::Outcome::no_estimate, host::Outcome::no_information};

std::uint8_t outcome_code(host::Outcome outcome) {
    for (std::uint8_t k = 0; k < std::size(outcomes); ++k)
        if (outcomes[k] == outcome) return k;
    return 3;  // no_estimate: unreachable, every outcome is listed
}

// repr(value), at most 80 characters, and its type's name.
std::string shown(py::handle value) {
    std::string r = py::repr(value).cast<std::string>();
    if (r.size() > 80) r = r.substr(0, 77) + "...";
    const std::string type = Py_TYPE(value.ptr())->tp_name;
    const bool vowel = std::string_view("aeiouAEIOU").find(type[0]) != std::string_view::npos;
    return r + (vowel ? " (an " : " (a ") + type + ")";
}

[[noreturn]] void not_a_number(const std::string& where, py::handle value) {
    throw py::type_error(where + ": expected " + host::count_expected + ", found " +
                         shown(value));
}

// The element type of a buffer's items: int32, int64 or float64 in native
// byte order (the package converts every other numpy dtype before).
host::ElementType element_type(const py::buffer_info& b) {
    std::string_view f = b.format;
    if (!f.empty() && (f[0] == '@' || f[0] == '=')) f.remove_prefix(1);
    if (f.size() == 1) {
        const char c = f[0];
        if (c == 'd' && b.itemsize == 8) return host::ElementType::float64;
        if (std::string_view("bhilqn").find(c) != std::string_view::npos) {
            if (b.itemsize == 4) return host::ElementType::int32;
            if (b.itemsize == 8) return host::ElementType::int64;
        }
    }
    throw py::type_error("counts: expected int32, int64 or float64 elements, found buffer format '" +
                         b.format + "'");
}

std::ptrdiff_t element_stride(const py::buffer_info& b, std::size_t dimension) {
    const py::ssize_t bytes = b.strides[dimension];
    if (bytes % b.itemsize != 0)
        throw py::type_error("counts: the buffer's stride is not a whole number of elements");
    return static_cast<std::ptrdiff_t>(bytes / b.itemsize);
}

// Counts as the core reads them, and what keeps their memory alive.
struct Counts {
    host::CountVector vector;
    py::buffer_info view;        // a buffer's elements, read in place
    std::vector<double> values;  // or a list's numbers as doubles
};

// A list of Python numbers as doubles, which the core then checks: int
// (bool is no count) and float by value, other real numbers (numbers.Real:
// numpy scalars, Fraction) through float(), None as a missing value. An int
// beyond the range of double is +-inf: too large, or negative, either way.
// where(i) says where item i is, for the TypeError of an item that is no
// number.
template <class Where>
std::vector<double> numbers_of(const py::list& items, const Where& where) {
    py::object real;  // numbers.Real, looked up for the first item that needs it
    std::vector<double> values;
    values.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const py::handle item = items[i];
        PyObject* p = item.ptr();
        double v = 0;
        if (PyBool_Check(p)) {
            not_a_number(where(i), item);
        } else if (PyLong_Check(p)) {
            int overflow = 0;
            const long long x = PyLong_AsLongLongAndOverflow(p, &overflow);
            v = overflow > 0   ? std::numeric_limits<double>::infinity()
                : overflow < 0 ? -std::numeric_limits<double>::infinity()
                               : static_cast<double>(x);
        } else if (PyFloat_Check(p)) {
            v = PyFloat_AS_DOUBLE(p);
        } else if (item.is_none()) {
            v = std::numeric_limits<double>::quiet_NaN();
        } else if (py::isinstance(item, real ? real
                                              : (real = py::module_::import("numbers")
                                                            .attr("Real")))) {
            v = PyFloat_AsDouble(p);
            if (v == -1.0 && PyErr_Occurred()) throw py::error_already_set();
        } else {
            not_a_number(where(i), item);
        }
        values.push_back(v);
    }
    return values;
}

// `counts` is a one-dimensional buffer or a list (the package makes it one
// of the two).
Counts counts_of(const py::object& counts) {
    Counts c;
    if (py::isinstance<py::list>(counts)) {
        c.values = numbers_of(counts.cast<py::list>(), [](std::size_t i) {
            return "counts, observation " + std::to_string(i + 1);
        });
        c.vector = {c.values.data(), host::ElementType::float64, c.values.size(), 1, false};
        return c;
    }
    c.view = counts.cast<py::buffer>().request();
    if (c.view.ndim != 1) throw py::type_error("counts: expected a one-dimensional buffer");
    c.vector = {c.view.ptr, element_type(c.view), static_cast<std::size_t>(c.view.shape[0]),
                element_stride(c.view, 0), false};
    return c;
}

// One estimate's data, checked, coded and summarised by the core, and its
// fit: what the result object keeps for its score, likelihood, interval and
// picture. The maximum-likelihood fit keeps the counts' histogram too, on
// which its likelihood is evaluated, as the fit was.
struct Grouped {
    host::GroupedCounts data;
    host::ShapeFit fit;
    host::CountHistogram histogram;  // the MLE's only

    bool mle() const { return fit.method == host::EstimationMethod::mle; }

    // The fit by `method`, from the data. C++ work, without the GIL.
    void estimate(host::EstimationMethod method) {
        if (method == host::EstimationMethod::mle) {
            histogram = host::histogram_of(data.counts.data(), data.groups.codes.data(),
                                           data.counts.size());
            fit = host::fit_maximum_likelihood(histogram);
        } else {
            fit = host::estimate_shape(library, data.counts.data(), data.groups.codes.data(),
                                       data.counts.size(), {method, nullptr})
                      .fit;
        }
    }

    host::ProfileSummary summary(const host::ProfileLevel& level) const {
        return mle() ? host::profile_summary(histogram, fit, level)
                     : host::profile_summary(data.counts.data(), data.parameters, fit, level);
    }
};

// `estimate` false leaves the fit out, for the score alone. The method is
// named as the user gave it; the core rejects any other name. `order` is
// the group order as the user gave it (labels=, a Categorical's
// categories), empty for none; `order_name` names it in messages.
Grouped group_and_fit(const py::object& counts, const std::vector<std::string>& groups,
                      const std::vector<std::string>& order, const std::string& order_name,
                      bool estimate, const std::string& method) {
    const host::EstimationMethod m = host::estimation_method(method);
    const std::vector<std::string> fixed = host::checked_group_order(order, order_name);
    const Counts c = counts_of(counts);
    py::gil_scoped_release unlocked;
    Grouped g{host::group_counts(
                  c.vector, groups.size(),
                  [&](std::size_t i) -> std::string_view { return groups[i]; }, fixed),
              {}, {}};
    if (estimate) g.estimate(m);
    return g;
}

template <class T, std::size_t N>
py::tuple tuple_of(const std::array<T, N>& a) {
    py::tuple t(N);
    for (std::size_t k = 0; k < N; ++k) t[k] = py::cast(a[k]);
    return t;
}

// (theta, dispersion, se, outcome code, labels, sizes, means, method), the
// labels in the order the library saw the groups.
py::tuple fit_of(const Grouped& g) {
    return py::make_tuple(g.fit.theta, g.fit.dispersion, g.fit.se, outcome_code(g.fit.outcome),
                          tuple_of(g.data.groups.labels), tuple_of(g.data.parameters.sizes),
                          tuple_of(g.data.parameters.means), host::method_name(g.fit.method));
}

double score(const Grouped& g, double theta) {
    host::checked_theta(theta);
    py::gil_scoped_release unlocked;
    return host::score_at(library, g.data.counts.data(), theta, g.data.parameters);
}

// (l(theta_hat), l(+inf), LR, p): the log-likelihood at the estimate and
// in the Poisson limit, and the likelihood-ratio test of overdispersion.
py::tuple likelihood(const Grouped& g) {
    host::ProfileSummary s;
    {
        py::gil_scoped_release unlocked;
        if (g.mle()) {
            // The likelihoods and the test without the interval's searches:
            // the bits of the full summary's.
            s = host::likelihood_summary(g.histogram, g.fit);
        } else {
            const std::int32_t* y = g.data.counts.data();
            s.log_likelihood = host::log_likelihood(y, g.data.parameters, g.fit.theta);
            s.poisson_log_likelihood = host::poisson_log_likelihood(y, g.data.parameters);
            s.test = host::overdispersion_test(y, g.data.parameters, g.fit);
        }
    }
    return py::make_tuple(s.log_likelihood, s.poisson_log_likelihood, s.test.lr,
                          s.test.p_value);
}

// (lower, upper): the profile-likelihood interval at `level`.
py::tuple interval(const Grouped& g, double level) {
    const host::ProfileLevel checked = host::profile_level(level);
    host::ProfileInterval i;
    {
        py::gil_scoped_release unlocked;
        i = g.mle() ? g.summary(checked).interval
                    : host::profile_interval(g.data.counts.data(), g.data.parameters, g.fit,
                                             checked);
    }
    return py::make_tuple(i.lower, i.upper);
}

double deviance(const Grouped& g, double theta) {
    host::checked_theta(theta);
    py::gil_scoped_release unlocked;
    return g.mle() ? host::profile_deviance(g.histogram, g.fit, theta)
                   : host::profile_deviance(g.data.counts.data(), g.data.parameters, g.fit,
                                            theta);
}

// (thetas, deviances, lower, upper, cut): `points` points of the profile
// deviance over the range a picture shows, with the interval at `level`;
// empty lists where there is no interval.
py::tuple curve(const Grouped& g, double level, std::size_t points) {
    const host::ProfileLevel checked = host::profile_level(level);
    if (points < 2) throw py::value_error("points: expected at least 2, found " +
                                          std::to_string(points));
    host::ProfileInterval i;
    std::vector<host::ProfilePoint> curve;
    {
        py::gil_scoped_release unlocked;
        const std::int32_t* y = g.data.counts.data();
        i = g.mle() ? g.summary(checked).interval
                    : host::profile_interval(y, g.data.parameters, g.fit, checked);
        const host::ProfileRange range = host::profile_plot_range(g.fit, i);
        if (std::isfinite(range.theta_min) && std::isfinite(range.theta_max))
            curve = g.mle() ? host::profile_curve(g.histogram, g.fit, range, points)
                            : host::profile_curve(y, g.data.parameters, g.fit, range, points);
    }
    py::list thetas, deviances;
    for (const host::ProfilePoint& p : curve) {
        thetas.append(p.theta);
        deviances.append(p.deviance);
    }
    return py::make_tuple(thetas, deviances, i.lower, i.upper, checked.cut);
}

// A fit's state for pickle: the counts and codes as bytes, the labels,
// the sizes and means, and the fit, so that a result can be sent to
// another process (multiprocessing) and keep its interval and picture.
py::tuple pickled(const Grouped& g) {
    const auto& d = g.data;
    return py::make_tuple(
        py::bytes(reinterpret_cast<const char*>(d.counts.data()),
                  d.counts.size() * sizeof(std::int32_t)),
        py::bytes(reinterpret_cast<const char*>(d.groups.codes.data()), d.groups.codes.size()),
        tuple_of(d.groups.labels), tuple_of(d.groups.sizes), tuple_of(d.parameters.sizes),
        tuple_of(d.parameters.means),
        host::method_name(g.fit.method));
}

Grouped unpickled(const py::tuple& t) {
    if (t.size() != 7) throw py::value_error("not the state of a quorvane fit");
    Grouped g;
    auto& d = g.data;
    const std::string counts = t[0].cast<std::string>();
    d.counts.resize(counts.size() / sizeof(std::int32_t));
    std::copy(counts.begin(), counts.begin() + static_cast<std::ptrdiff_t>(
                                  d.counts.size() * sizeof(std::int32_t)),
              reinterpret_cast<char*>(d.counts.data()));
    const std::string codes = t[1].cast<std::string>();
    d.groups.codes.assign(codes.begin(), codes.end());
    d.groups.labels = t[2].cast<std::array<std::string, 3>>();
    d.groups.sizes = t[3].cast<std::array<std::int64_t, 3>>();
    d.parameters.sizes = t[4].cast<std::array<std::int32_t, 3>>();
    d.parameters.means = t[5].cast<std::array<double, 3>>();
    const std::int64_t n = std::int64_t{d.parameters.sizes[0]} + d.parameters.sizes[1] +
                           d.parameters.sizes[2];
    if (d.counts.size() * sizeof(std::int32_t) != counts.size() ||
        static_cast<std::int64_t>(d.counts.size()) != n || d.groups.codes.size() != d.counts.size())
        throw py::value_error("not the state of a quorvane fit: its sizes do not match its counts");
    for (std::size_t i = 0; i < d.counts.size(); ++i)
        if (d.groups.codes[i] > 2 || d.counts[i] < 0)
            throw py::value_error("not the state of a quorvane fit: a count or group is out of range");
    // The fit is made again, as it was: deterministic, so the same bits,
    // and whole (the MLE's histogram and where its likelihood peaks).
    const host::EstimationMethod method = host::estimation_method(t[6].cast<std::string>());
    {
        py::gil_scoped_release unlocked;
        g.estimate(method);
    }
    return g;
}

// Names of rows or columns for the core's messages, read from a Python
// sequence only when a message needs one (after the workers have finished,
// on this thread, which takes the GIL back for it).
std::function<std::string(std::size_t)> names_from(const py::object& names) {
    if (names.is_none()) return {};
    return [names](std::size_t i) -> std::string {
        py::gil_scoped_acquire held;
        try {
            return py::str(names[py::int_(i)]).cast<std::string>();
        } catch (py::error_already_set&) {
            return {};
        }
    };
}

// A thread count as the user gave it (a Python int of any size), checked by
// the core; an int beyond long long is refused with its value as a double.
unsigned checked_threads(const py::int_& requested) {
    int overflow = 0;
    const long long n = PyLong_AsLongLongAndOverflow(requested.ptr(), &overflow);
    if (!overflow) return host::checked_threads(n);
    double shown = PyLong_AsDouble(requested.ptr());
    if (shown == -1.0 && PyErr_Occurred()) {
        PyErr_Clear();
        shown = overflow > 0 ? std::numeric_limits<double>::infinity()
                             : -std::numeric_limits<double>::infinity();
    }
    return host::checked_threads(shown);
}

// The interrupt check the core polls on this thread while it works without
// the GIL: it takes the GIL and runs Python's signal handlers. A handler
// that raises (SIGINT's KeyboardInterrupt) leaves its exception pending, and
// the check says yes from then on.
class PythonInterrupt {
public:
    host::InterruptCheck check() {
        return [this] {
            if (!raised_) {
                py::gil_scoped_acquire held;
                raised_ = PyErr_CheckSignals() != 0;
            }
            return raised_;
        };
    }

    // With the GIL held, after the core has returned or thrown Interrupted:
    // raises the pending exception, if a handler raised one.
    void raise_if_interrupted() const {
        if (!raised_) return;
        if (!PyErr_Occurred()) PyErr_SetNone(PyExc_KeyboardInterrupt);
        throw py::error_already_set();
    }

private:
    bool raised_ = false;
};

// The rows' results as numpy arrays: (theta, dispersion, se, outcome codes,
// labels, sizes, lower, upper, lr, p), the last four None unless the
// estimates carry their profile summaries.
py::tuple matrix_results(const std::vector<host::ShapeEstimate>& estimates,
                         const host::GroupCoding& coding, bool profiled) {
    const auto rows = static_cast<py::ssize_t>(estimates.size());
    py::array_t<double> theta(rows), dispersion(rows), se(rows);
    py::array_t<std::uint8_t> outcome(rows);
    auto t = theta.mutable_unchecked<1>();
    auto d = dispersion.mutable_unchecked<1>();
    auto s = se.mutable_unchecked<1>();
    auto o = outcome.mutable_unchecked<1>();
    for (py::ssize_t i = 0; i < rows; ++i) {
        const host::ShapeFit& f = estimates[static_cast<std::size_t>(i)].fit;
        t(i) = f.theta;
        d(i) = f.dispersion;
        s(i) = f.se;
        o(i) = outcome_code(f.outcome);
    }
    py::object lower = py::none(), upper = py::none(), lr = py::none(), p = py::none();
    if (profiled) {
        py::array_t<double> l(rows), u(rows), x(rows), q(rows);
        auto lo = l.mutable_unchecked<1>();
        auto up = u.mutable_unchecked<1>();
        auto ratio = x.mutable_unchecked<1>();
        auto pv = q.mutable_unchecked<1>();
        for (py::ssize_t i = 0; i < rows; ++i) {
            const host::ProfileSummary& ps = estimates[static_cast<std::size_t>(i)].profile;
            lo(i) = ps.interval.lower;
            up(i) = ps.interval.upper;
            ratio(i) = ps.test.lr;
            pv(i) = ps.test.p_value;
        }
        lower = l, upper = u, lr = x, p = q;
    }
    return py::make_tuple(theta, dispersion, se, outcome, tuple_of(coding.labels),
                          tuple_of(coding.sizes), lower, upper, lr, p);
}

// Every row of a matrix by the core's estimate_rows (dense or sparse), one
// group per column: the groups coded, the request (the method, and the
// profile summary at `level` unless it is None), the rows fitted on
// `threads` threads (checked_threads') without the GIL, stopping at Ctrl-C.
template <class Matrix>
py::tuple estimate_matrix(const Matrix& m, const std::vector<std::string>& groups,
                          const std::vector<std::string>& order, const std::string& order_name,
                          unsigned threads, const host::MatrixNames& names,
                          const std::string& method, const py::object& level) {
    host::EstimateRequest request{host::estimation_method(method), nullptr};
    host::ProfileLevel checked_level;
    if (!level.is_none()) {
        checked_level = host::profile_level(level.cast<double>());
        request.level = &checked_level;
    }
    const std::vector<std::string> fixed = host::checked_group_order(order, order_name);
    host::GroupCoding coding;
    std::vector<host::ShapeEstimate> estimates;
    PythonInterrupt interrupt;
    try {
        py::gil_scoped_release unlocked;
        coding = host::code_groups(
            groups.size(), [&](std::size_t j) -> std::string_view { return groups[j]; }, fixed,
            "group");
        estimates = host::estimate_rows(library, m, coding.codes, request, threads, names,
                                        interrupt.check());
    } catch (const host::Interrupted&) {
        interrupt.raise_if_interrupted();
        throw;
    }
    interrupt.raise_if_interrupted();
    return matrix_results(estimates, coding, request.level != nullptr);
}

// Every row of a two-dimensional buffer (features x samples).
py::tuple fit_matrix(const py::buffer& counts, const std::vector<std::string>& groups,
                     const std::vector<std::string>& order, const std::string& order_name,
                     unsigned threads, const py::object& row_names,
                     const py::object& column_names, const std::string& method,
                     const py::object& level) {
    const py::buffer_info view = counts.request();
    if (view.ndim != 2) throw py::type_error("counts: expected a two-dimensional buffer");
    host::DenseCounts m;
    m.data = view.ptr;
    m.type = element_type(view);
    m.rows = static_cast<std::size_t>(view.shape[0]);
    m.columns = static_cast<std::size_t>(view.shape[1]);
    m.row_stride = element_stride(view, 0);
    m.column_stride = element_stride(view, 1);
    const host::MatrixNames names{names_from(row_names), names_from(column_names)};
    return estimate_matrix(m, groups, order, order_name, threads, names, method, level);
}

// Every row of a compressed-column matrix (scipy.sparse's CSC arrays, which
// the package makes int32 indices and float64 values, duplicates summed).
py::tuple fit_sparse(const py::array_t<std::int32_t, py::array::c_style>& col_start,
                     const py::array_t<std::int32_t, py::array::c_style>& row_index,
                     const py::array_t<double, py::array::c_style>& values, std::size_t rows,
                     std::size_t columns, const std::vector<std::string>& groups,
                     const std::vector<std::string>& order, const std::string& order_name,
                     unsigned threads, const py::object& row_names,
                     const py::object& column_names, const std::string& method,
                     const py::object& level) {
    const auto stored = static_cast<std::size_t>(values.size());
    if (static_cast<std::size_t>(col_start.size()) != columns + 1 ||
        static_cast<std::size_t>(row_index.size()) != stored || col_start.at(0) != 0 ||
        static_cast<std::size_t>(col_start.at(static_cast<py::ssize_t>(columns))) != stored)
        throw py::value_error("counts: the sparse matrix's index arrays do not match its shape");
    const std::int32_t* start = col_start.data();
    const std::int32_t* index = row_index.data();
    for (std::size_t j = 0; j < columns; ++j)
        if (start[j + 1] < start[j])
            throw py::value_error("counts: the sparse matrix's column pointers decrease");
    for (std::size_t e = 0; e < stored; ++e)
        if (index[e] < 0 || static_cast<std::size_t>(index[e]) >= rows)
            throw py::value_error("counts: the sparse matrix has a row index outside its shape");
    host::SparseColumnCounts m;
    m.rows = rows;
    m.columns = columns;
    m.col_start = start;
    m.row_index = index;
    m.values = values.data();
    const host::MatrixNames names{names_from(row_names), names_from(column_names)};
    return estimate_matrix(m, groups, order, order_name, threads, names, method, level);
}

// A matrix of Python objects (its entries row by row, `columns` to a row)
// as a float64 array, converted as numbers_of converts a list.
py::array_t<double> matrix_of_numbers(const py::list& entries, std::size_t columns,
                                      const py::object& row_names,
                                      const py::object& column_names) {
    const host::MatrixNames names{names_from(row_names), names_from(column_names)};
    const std::vector<double> values = numbers_of(entries, [&](std::size_t i) {
        return host::matrix_position(names, i / columns, i % columns);
    });
    const auto rows = static_cast<py::ssize_t>(columns ? values.size() / columns : 0);
    py::array_t<double> m({rows, static_cast<py::ssize_t>(columns)});
    std::copy(values.begin(), values.end(), m.mutable_data());
    return m;
}

py::tuple outcome_names() {
    py::tuple names(std::size(outcomes));
    for (std::size_t k = 0; k < std::size(outcomes); ++k)
        names[k] = py::str(host::outcome_name(outcomes[k]));
    return names;
}

}  // namespace

PYBIND11_MODULE(_core, m) {
    m.doc() = "The Quorvane library and host core, compiled into the package.";
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p) std::rethrow_exception(p);
        } catch (const host::DataError& e) {
            PyErr_SetString(PyExc_ValueError, e.what());
        } catch (const host::UsageError& e) {
            PyErr_SetString(PyExc_ValueError, e.what());
        }
    });
    py::class_<Grouped>(m, "GroupedFit")
        .def(py::pickle(&pickled, &unpickled))
        .def_property_readonly("labels", [](const Grouped& g) { return tuple_of(g.data.groups.labels); })
        .def("fit", &fit_of)
        .def("score", &score, py::arg("theta"))
        .def("likelihood", &likelihood)
        .def("interval", &interval, py::arg("level"))
        .def("deviance", &deviance, py::arg("theta"))
        .def("curve", &curve, py::arg("level"), py::arg("points"));
    m.def("group_and_fit", &group_and_fit, py::arg("counts"), py::arg("groups"), py::arg("order"),
          py::arg("order_name"), py::arg("estimate"), py::arg("method"));
    m.def("fit_matrix", &fit_matrix, py::arg("counts"), py::arg("groups"), py::arg("order"),
          py::arg("order_name"), py::arg("threads"), py::arg("row_names"),
          py::arg("column_names"), py::arg("method"), py::arg("level"));
    m.def("fit_sparse", &fit_sparse, py::arg("col_start"), py::arg("row_index"),
          py::arg("values"), py::arg("rows"), py::arg("columns"), py::arg("groups"),
          py::arg("order"), py::arg("order_name"), py::arg("threads"), py::arg("row_names"),
          py::arg("column_names"), py::arg("method"), py::arg("level"));
    m.def("checked_threads", &checked_threads, py::arg("threads"));
    m.def("describe_number", &host::describe_number, py::arg("value"));
    m.def("repeated_names_note", [](const std::vector<std::string>& names) {
        return host::repeated_names_note(
            names.size(), [&](std::size_t i) -> std::string_view { return names[i]; });
    }, py::arg("names"));
    m.def("check_level", [](double level) { host::profile_level(level); }, py::arg("level"));
    m.def("describe_field", &host::describe_field, py::arg("text"));
    m.attr("theta_expected") = host::theta_expected;
    m.attr("threads_expected") = host::threads_expected;
    m.def("matrix_of_numbers", &matrix_of_numbers, py::arg("entries"), py::arg("columns"),
          py::arg("row_names"), py::arg("column_names"));
    m.def("outcome_names", &outcome_names);
}
