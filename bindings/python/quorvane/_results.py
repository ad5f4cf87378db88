"""What theta_ml returns: one estimate (ThetaFit) or one per matrix row
(ThetaFits). The numbers are the core's; these classes only hold and show
them."""

from __future__ import annotations

import math
import numbers
import operator
from typing import Any, List, Optional, Tuple

from . import _convert, _core
from ._core import outcome_names

OUTCOMES = outcome_names()
ESTIMATE, NO_OVERDISPERSION, BOUNDARY, NO_ESTIMATE, NO_INFORMATION = OUTCOMES


def _g(x):
    return format(x, ".7g")


def _shown(x):
    return "None" if x is None else _g(x)


def _available(x, none):
    """x, or None where the data say nothing about it."""
    return None if none else x


_UNSET = object()


def _read_only(*names):
    """Read-only properties over private slots named _<name>. A result is
    the record of one fit: what it prints must belong together, so nothing
    of it can be set. The slots are plain, set once in __init__ and read
    through attrgetter, since a result is made on every estimate and must
    cost little to make."""
    return {name: property(operator.attrgetter("_" + name)) for name in names}


class ThetaFit:
    """The estimate of theta from one set of counts; immutable.

    theta      -- the estimate: a finite positive float, inf (no
                  overdispersion), 0.0 (the boundary), nan (no estimate),
                  None (no information, by the MLE; the library's method
                  gives inf there); see outcome
    dispersion -- 1/theta (0.0 for inf, inf for 0.0; None with theta)
    se         -- the standard error of theta, nan where there is none,
                  None with theta
    outcome    -- "estimate", "no-overdispersion", "boundary",
                  "no-estimate" or "no-information"
    method     -- "mle" (the maximum-likelihood estimate, the root of the
                  score) or "library" (the library's newton_Shape result)
    groups     -- the three group labels, in the order the library saw them
    sizes      -- the number of counts in each group
    means      -- each group's mean
    nobs       -- the number of counts

    The likelihood, computed when first asked for and then kept:
    log_likelihood          -- l(theta), each group's mean at its sample
                               mean, constants included (as R's logLik of
                               MASS::glm.nb)
    poisson_log_likelihood  -- l(+inf), the Poisson model's
    lr_statistic, p_value   -- the likelihood-ratio test of overdispersion:
                               LR = 2[l(theta) - l(+inf)], p against
                               1/2 chi2_0 + 1/2 chi2_1 (1 where LR = 0);
                               None where there is no information

    conf_int(alpha=0.05) is the profile-likelihood interval (computed once
    for each level), summary() the estimate in words, plot() draws the
    profile; float(fit) is theta.
    """

    __slots__ = ("_theta", "_dispersion", "_se", "_outcome", "_method", "_groups", "_sizes",
                 "_means", "_data", "_kept")
    locals().update(_read_only("theta", "dispersion", "se", "outcome", "method", "groups",
                               "sizes", "means"))

    def __init__(self, data, groups, fitted):
        theta, dispersion, se, code, _, sizes, means, method = fitted
        outcome = OUTCOMES[code]
        none = outcome == NO_INFORMATION and method == "mle"
        # _kept: what is computed on first use (the likelihood, the
        # interval at each level), kept for every later call.
        self._data, self._kept = data, {}
        self._sizes, self._means, self._method, self._outcome = sizes, means, method, outcome
        self._theta = _available(theta, none)
        self._dispersion = _available(dispersion, none)
        self._se = _available(se, none)
        self._groups = groups

    def __reduce__(self):
        # The core's state (counts, groups, fit), from which the fit is
        # made again, and the labels as given.
        return _restored_fit, (self._data, self.groups)

    def _no_information(self) -> bool:
        """The MLE's no-information: its numbers are not available."""
        return self.outcome == NO_INFORMATION and self.method == "mle"

    def __float__(self) -> float:
        return math.nan if self.theta is None else self.theta

    @property
    def nobs(self) -> int:
        return sum(self.sizes)

    def _kept_value(self, key, compute):
        # Two threads asking at once may both compute it: the same bits.
        value = self._kept.get(key)
        if value is None:
            value = self._kept[key] = compute()
        return value

    def _tested(self):
        return self._kept_value("likelihood", self._data.likelihood)

    @property
    def log_likelihood(self) -> float:
        return self._tested()[0]

    @property
    def poisson_log_likelihood(self) -> float:
        return self._tested()[1]

    @property
    def lr_statistic(self) -> Optional[float]:
        return _available(self._tested()[2], self._no_information())

    @property
    def p_value(self) -> Optional[float]:
        return _available(self._tested()[3], self._no_information())

    def conf_int(self, alpha: float = _UNSET, *,
                 level: Optional[float] = None) -> Tuple[Optional[float], Optional[float]]:
        """(lower, upper): the profile-likelihood interval for theta at the
        level 1 - alpha (alpha = 0.05: the 95% interval, as statsmodels'
        conf_int(alpha) means), {theta : 2[l(theta_hat) - l(theta)] <= q},
        q the chi-square(1) quantile at that level. `level=` gives the
        level itself instead (conf_int(level=0.99)); giving both is a
        TypeError.

        Its ends are honest at the edges: upper is inf where the profile
        never rises to q as theta grows (the data cannot rule out a Poisson
        model), as it is where theta_hat is inf; lower is 0 only where the
        profile stays below q down to theta -> 0; (nan, nan) where there is
        no estimate, (None, None) where there is no information (by the
        MLE; the library's method gives (nan, nan) there). An alpha or
        level outside (0, 1) is a ValueError. Each level's interval is
        computed once and kept.
        """
        level = _level_of(alpha, level)
        lower, upper = self._kept_value(("interval", level),
                                        lambda: self._data.interval(level))
        if self._no_information():
            return None, None
        return lower, upper

    def deviance(self, theta: float) -> float:
        """The profile deviance 2[l(theta_hat) - l(theta)] at a theta, a
        finite number greater than 0."""
        return self._data.deviance(_convert.theta_value(theta))

    def profile(self, level: float = 0.95, points: int = 200) -> Tuple[List[float], List[float]]:
        """(thetas, deviances): `points` points of the profile deviance,
        equally spaced in log theta over the range plot() shows (the
        interval at `level`, with a margin); two empty lists where there
        is no interval."""
        thetas, deviances, _, _, _ = self._data.curve(_level(level), _convert.point_count(points))
        return thetas, deviances

    def plot(self, ax: Any = None, level: float = 0.95, points: int = 200) -> Any:
        """Draws the profile deviance against theta (log axis) with the
        chi-square cut, theta_hat and the interval at `level`, on the
        matplotlib Axes `ax` (a new figure's by default); returns the Axes.
        Needs matplotlib."""
        from ._plot import plot_profile
        return plot_profile(self, ax, _level(level), _convert.point_count(points))

    def score(self, theta: float) -> float:
        """The score S(theta) of these data: the derivative of the
        log-likelihood, whose root theta is."""
        return self._data.score(_convert.theta_value(theta))

    def summary(self) -> "FitSummary":
        """The estimate in words: the estimate, the method, the 95%
        interval, the test and the groups (str(fit) is the same text);
        as_text() gives the text."""
        return FitSummary(self._summary_lines())

    def _summary_lines(self):
        if self._no_information():
            lines = ["theta: none (no-information: the data say nothing about dispersion)"]
        else:
            lines = [f"theta = {_g(self.theta)} (dispersion {_g(self.dispersion)}), "
                     f"SE {_g(self.se)}: {self.outcome}"]
        lines.append("method: " + ("the library's newton_Shape" if self.method == "library"
                                   else "maximum likelihood (mle)"))
        lower, upper = self.conf_int()
        if lower is not None and not math.isnan(lower):
            close = ")" if upper == math.inf else "]"
            lines.append(f"95% profile-likelihood interval [{_g(lower)}, {_g(upper)}{close}")
        if self.lr_statistic is not None and not math.isnan(self.lr_statistic):
            lines.append(f"test of overdispersion: LR = {_g(self.lr_statistic)}, "
                         f"p = {self.p_value:.3g}")
        lines.append("groups: " + ", ".join(f"{g!r} (n = {n}, mean {_g(m)})" for g, n, m in
                                            zip(self.groups, self.sizes, self.means)))
        return lines

    def __str__(self) -> str:
        """A summary in words: see summary()."""
        return "\n".join(self._summary_lines())

    def __repr__(self) -> str:
        return (f"ThetaFit(theta={_shown(self.theta)}, se={_shown(self.se)}, "
                f"outcome={self.outcome!r}, method={self.method!r}, groups={self.groups!r}, "
                f"sizes={self.sizes!r}, "
                f"means=({', '.join(_g(m) for m in self.means)}))")


def _restored_fit(data, groups):
    return ThetaFit(data, groups, data.fit())


class FitSummary:
    """What ThetaFit.summary() returns: the summary's lines, shown as text
    (as_text(), str(), and at the prompt)."""

    __slots__ = ("lines",)

    def __init__(self, lines):
        self.lines = tuple(lines)

    def as_text(self) -> str:
        return "\n".join(self.lines)

    __str__ = as_text
    __repr__ = as_text


def _level(level, what="level"):
    """A level's (or alpha's) type; its value is the core's to check."""
    if isinstance(level, bool) or not isinstance(level, numbers.Real):
        raise TypeError(f"{what}: expected a number between 0 and 1, found {level!r} "
                        f"({_convert.article_type(level)})")
    return float(level)


def _level_of(alpha, level):
    """The interval's level from conf_int's alpha or level=."""
    if level is not None:
        if alpha is not _UNSET:
            raise TypeError("conf_int: give alpha or level=, not both")
        return _level(level)
    if alpha is _UNSET:
        return 0.95
    alpha = _level(alpha, "alpha")
    try:
        _core.check_level(alpha)  # alpha = 1 - level lies in (0, 1) as the level does
    except ValueError as e:
        raise ValueError("alpha" + str(e)[len("level"):]) from None
    return 1.0 - alpha


class ThetaFits:
    """The estimates of theta for every row of a count matrix, in row order;
    immutable (its arrays are read-only: copy one to change it).

    theta, dispersion, se -- float64 numpy arrays, one entry per row
    outcome               -- a numpy array of the outcomes' names
    groups, sizes         -- the three groups of the columns, in order, and
                             how many columns each has
    nobs                  -- the number of columns: each row's observations
    index                 -- the rows' names (a DataFrame's index), or None
    method                -- "mle" or "library", the method of every row
    level                 -- the interval's level, or None without one
    lower, upper, lr, p   -- with interval=True (or a level): each row's
                             profile-likelihood interval at `level` and the
                             test of overdispersion, as `quorvane batch
                             --interval` gives them; else None

    A row with no information (by the MLE) has nan for theta, dispersion,
    se, the interval and the test. to_frame() gives a pandas DataFrame of
    the columns (theta, dispersion, se, outcome, and lower, upper, lr, p
    with the interval), with groups, sizes, method and level in its attrs.
    """

    _fields = ("theta", "dispersion", "se", "outcome", "groups", "sizes", "index", "method",
               "level", "lower", "upper", "lr", "p")
    __slots__ = tuple("_" + name for name in _fields)
    locals().update(_read_only(*_fields))

    def __init__(self, theta, dispersion, se, outcome, groups, sizes, index=None, method="mle",
                 interval=(None, None, None, None), level=None):
        lower, upper, lr, p = interval
        for a in (theta, dispersion, se, outcome, lower, upper, lr, p):
            if a is not None:
                a.flags.writeable = False
        self._theta, self._dispersion, self._se, self._outcome = theta, dispersion, se, outcome
        self._groups, self._sizes, self._index, self._method = groups, sizes, index, method
        self._level, self._lower, self._upper, self._lr, self._p = level, lower, upper, lr, p

    def __len__(self) -> int:
        return len(self.theta)

    @property
    def nobs(self) -> int:
        return sum(self.sizes)

    def to_frame(self) -> Any:
        import pandas as pd
        columns = {"theta": self.theta, "dispersion": self.dispersion, "se": self.se,
                   "outcome": self.outcome}
        if self.level is not None:
            columns.update(lower=self.lower, upper=self.upper, lr=self.lr, p=self.p)
        frame = pd.DataFrame({k: v.copy() for k, v in columns.items()}, index=self.index)
        frame.attrs["groups"] = self.groups
        frame.attrs["sizes"] = self.sizes
        frame.attrs["method"] = self.method
        if self.level is not None:
            frame.attrs["level"] = self.level
        return frame

    def __repr__(self) -> str:
        import numpy as np
        names, counts = np.unique(self.outcome, return_counts=True)
        tally = ", ".join(f"{n} {k}" for k, n in zip(names.tolist(), counts.tolist()))
        interval = "" if self.level is None else f", interval at level {self.level:g}"
        return (f"ThetaFits({len(self)} rows: {tally or 'none'}; method={self.method!r}, "
                f"groups={self.groups!r}, sizes={self.sizes!r}{interval})")
