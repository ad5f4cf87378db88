"""The estimate of theta, its standard error and the score, from user data."""

import ctypes
import math
import numbers
from typing import NamedTuple, Tuple

from . import _data
from ._library import library

ESTIMATE = "estimate"
NO_OVERDISPERSION = "no overdispersion"
BOUNDARY = "boundary"
NO_ESTIMATE = "no estimate"


class ThetaEstimate(NamedTuple):
    """What theta_ml(..., with_se=True) returns.

    theta   -- the estimate (a float; see theta_ml for inf, 0.0 and nan)
    se      -- its standard error, or nan where there is none
    outcome -- "estimate", "no overdispersion" (theta inf), "boundary"
               (theta 0.0) or "no estimate" (nan, or another value that is
               not finite and positive)
    groups  -- the three group labels, in the order the library saw them
    sizes   -- the number of counts in each group
    means   -- each group's mean
    """
    theta: float
    se: float
    outcome: str
    groups: Tuple
    sizes: Tuple[int, int, int]
    means: Tuple[float, float, float]


class _Prepared:
    """Checked data in the form the library reads."""

    def __init__(self, counts, groups, labels):
        values = _data.checked_counts(counts)
        codes, self.labels = _data.group_codes(groups, len(values), labels)
        self.sizes, self.means = _data.group_summary(values, codes)
        self.total = len(values)
        if isinstance(values, list):
            self._keep = (ctypes.c_int32 * self.total)(*values)
            self.counts = ctypes.cast(self._keep, ctypes.POINTER(ctypes.c_int32))
        else:
            self._keep = values
            self.counts = values.ctypes.data_as(ctypes.POINTER(ctypes.c_int32))

    def score(self, theta):
        out = ctypes.c_double()
        m, n = self.means, self.sizes
        library().erste_Abl_func(ctypes.byref(out), self.counts, theta,
                                 m[0], m[1], m[2], n[0], n[1], n[2], self.total)
        return out.value

    def estimate(self):
        m = [ctypes.c_double(v) for v in self.means]
        n = [ctypes.c_int32(v) for v in self.sizes]
        result = ctypes.c_double()
        library().newton_Shape(self.counts, *(ctypes.byref(v) for v in m),
                               *(ctypes.byref(v) for v in n),
                               ctypes.byref(result))
        return result.value


def _standard_error(data, theta):
    """1/sqrt(-S'(theta)), the observed information's inverse square root.

    S' is the central difference of the score over theta*(1 -/+ 1e-4). Its
    truncation error is relative (1e-4)^2 = 1e-8; the rounding error of S
    (terms of size about sum(y)/theta, each rounded once) divided by the
    step stays well below that for every theta the estimator returns. The
    divisor is the difference of the two points as doubles, so the rounding
    of the step itself adds no error. nan where theta is not finite and
    positive, or the slope is not negative.
    """
    if not (math.isfinite(theta) and theta > 0):
        return math.nan
    lo, hi = theta - 1e-4 * theta, theta + 1e-4 * theta
    slope = (data.score(hi) - data.score(lo)) / (hi - lo)
    if math.isfinite(slope) and slope < 0:
        return 1.0 / math.sqrt(-slope)
    return math.nan


def _outcome(theta):
    if theta == math.inf:
        return NO_OVERDISPERSION
    if theta == 0.0:
        return BOUNDARY
    if math.isfinite(theta) and theta > 0:
        return ESTIMATE
    return NO_ESTIMATE


def theta_ml(counts, groups, *, labels=None, with_se=False):
    """Maximum-likelihood estimate of the common negative-binomial shape theta.

    counts -- the counts of all observations: a sequence or numpy array of
              non-negative whole numbers (ints, or floats with no fraction),
              each at most 2147483647
    groups -- one group label per count (any hashable values, or a numpy
              array); exactly three distinct labels
    labels -- optional: the three group labels in the order to use (a group
              may then be empty); by default the distinct labels, sorted
    with_se -- if true, return a ThetaEstimate with the standard error,
              outcome and group summary instead of the bare float

    Returns theta as a float, which is
      - a finite positive estimate, normally;
      - inf when the likelihood still rises at theta = 488281.25: the data
        show no overdispersion (a Poisson model fits as well);
      - 0.0 when the likelihood rises towards the boundary theta = 0;
      - nan (or another non-finite or negative value) when Newton's method
        left the domain of the score: no estimate.

    The cost grows with the sum of the counts (one step for each unit of
    every count, a few dozen times): counts summing to about 1e8 take
    seconds. The library call releases the GIL, so threads may estimate
    in parallel.

    Raises TypeError for values of the wrong type and ValueError for values
    that are not count data (negative, fractional, NaN, too large), for
    lengths that differ and for other than three groups. OSError if the
    library cannot be loaded.
    """
    data = _Prepared(counts, groups, labels)
    theta = data.estimate()
    if not with_se:
        return theta
    return ThetaEstimate(theta, _standard_error(data, theta), _outcome(theta),
                         data.labels, tuple(data.sizes), tuple(data.means))


def score(theta, counts, groups, *, labels=None):
    """The score S(theta): the derivative of the log-likelihood in theta.

    S is evaluated with each group's mean at its sample mean, where the
    estimate of theta_ml is its root. theta must be a finite positive real
    number; counts, groups and labels are as for theta_ml.
    """
    if isinstance(theta, bool) or not isinstance(theta, numbers.Real):
        raise TypeError(f"theta is {theta!r} of type {type(theta).__name__}; "
                        f"expected a finite positive real number")
    theta = float(theta)
    if not (math.isfinite(theta) and theta > 0):
        raise ValueError(f"theta is {theta!r}; expected a finite positive "
                         f"real number")
    return _Prepared(counts, groups, labels).score(theta)


