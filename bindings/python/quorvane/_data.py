"""Checking the user's counts and group labels, and the three-group summary.

Everything the library reads is decided here: the counts as 32-bit integers,
the order of the three groups (which fixes the order of the score's terms,
and so its last bit), each group's size and its mean. Bad input raises
TypeError (a value of the wrong kind) or ValueError (a value of the right
kind that is not count data), naming the position and what was expected.
"""

import math
import numbers
from collections.abc import Mapping, Set

try:
    import numpy as _np
except ImportError:  # numpy is optional
    _np = None

MAX_COUNT = 2**31 - 1
MAX_OBSERVATIONS = 2**31 - 1
EXPECTED = "expected a non-negative whole number no larger than 2147483647"


def _materialise(values, name):
    """A list (or a 1-d numpy array) of the values, or TypeError."""
    if isinstance(values, (str, bytes, bytearray, Mapping, Set)):
        raise TypeError(f"{name} must be a sequence or array, not "
                        f"{type(values).__name__}")
    if _np is not None and isinstance(values, _np.ndarray):
        if values.ndim != 1:
            raise ValueError(f"{name} must be one-dimensional, not an array "
                             f"of shape {values.shape}")
        return values
    try:
        return list(values)
    except TypeError:
        raise TypeError(f"{name} must be a sequence or array, not "
                        f"{type(values).__name__}") from None


def _count(value, i):
    """One count as an int, or the error that says what is wrong with it."""
    if isinstance(value, bool) or (_np is not None and
                                   isinstance(value, _np.bool_)):
        raise TypeError(f"counts[{i}] is the boolean {value!r}; {EXPECTED}")
    if isinstance(value, numbers.Integral):
        v = int(value)
    elif isinstance(value, numbers.Real):
        f = float(value)
        if math.isnan(f):
            raise ValueError(f"counts[{i}] is NaN (a missing value); {EXPECTED}")
        if math.isinf(f):
            raise ValueError(f"counts[{i}] is {f}; {EXPECTED}")
        if not f.is_integer():
            raise ValueError(f"counts[{i}] is {f!r}, not a whole number; "
                             f"{EXPECTED}")
        v = int(f)
    else:
        raise TypeError(f"counts[{i}] is {value!r} of type "
                        f"{type(value).__name__}; {EXPECTED}")
    if v < 0:
        raise ValueError(f"counts[{i}] is {v}, negative; {EXPECTED}")
    if v > MAX_COUNT:
        raise ValueError(f"counts[{i}] is {v}, too large; {EXPECTED}")
    return v


def _numpy_counts(a):
    """Vectorised checks of a numpy array of counts; an int32 array."""
    kind = a.dtype.kind
    if kind == "O":
        return [_count(v, i) for i, v in enumerate(a.tolist())]
    if kind not in "iuf":
        raise TypeError(f"counts is a numpy array of dtype {a.dtype}; "
                        f"{EXPECTED} in each entry")
    if a.size:
        if kind == "f":
            bad = ~(_np.isfinite(a) & (a >= 0) & (a <= MAX_COUNT) &
                    (_np.floor(a) == a))
        else:
            bad = (a < 0) | (a > MAX_COUNT)
        if bad.any():
            i = int(_np.flatnonzero(bad)[0])
            _count(a[i].item(), i)  # raises with the message for that entry
            raise ValueError(f"counts[{i}] is {a[i]!r}; {EXPECTED}")
    return _np.ascontiguousarray(a, dtype=_np.int32)


def checked_counts(counts):
    """The counts as a list of ints or an int32 numpy array."""
    values = _materialise(counts, "counts")
    if _np is not None and isinstance(values, _np.ndarray):
        values = _numpy_counts(values)
    else:
        values = [_count(v, i) for i, v in enumerate(values)]
    if len(values) == 0:
        raise ValueError("counts is empty; expected the counts of three groups")
    if len(values) > MAX_OBSERVATIONS:
        raise ValueError(f"counts has {len(values)} entries; at most "
                         f"{MAX_OBSERVATIONS} observations are supported")
    return values


def _is_missing(label):
    if label is None:
        return True
    try:
        return isinstance(label, numbers.Real) and math.isnan(label)
    except (TypeError, ValueError):
        return False


def group_codes(groups, n, labels=None):
    """Codes 0, 1, 2 for the groups of the n counts, and the three labels.

    By default the groups are the distinct labels, sorted (numbers by value,
    strings by code point), so the same data give the same order and the
    same bits whatever order the rows come in. `labels` fixes the three
    groups and their order; a group may then have no counts.
    """
    values = _materialise(groups, "groups")
    if _np is not None and isinstance(values, _np.ndarray):
        if labels is None and values.dtype.kind in "biufUS":
            return _numpy_group_codes(values, n)
        values = values.tolist()
    if len(values) != n:
        raise ValueError(f"groups has length {len(values)} but counts has "
                         f"length {n}; expected one group label per count")
    for i, g in enumerate(values):
        if _is_missing(g):
            raise ValueError(f"groups[{i}] is {g!r}, a missing group label")
    try:
        if labels is None:
            order = sorted(set(values))
        else:
            order = list(_materialise(labels, "labels"))
            if len(set(order)) != len(order):
                raise ValueError(f"labels {order!r} has a repeated label")
    except TypeError as e:
        if "unhashable" in str(e):
            raise TypeError(f"group labels must be hashable: {e}") from None
        raise TypeError("group labels of different types cannot be put in "
                        "order; give the order with labels=[a, b, c]") from None
    if len(order) != 3:
        what = "labels has" if labels is not None else "groups has"
        raise ValueError(f"{what} {len(order)} distinct labels "
                         f"({order[:5]!r}{'...' if len(order) > 5 else ''}); "
                         f"expected exactly 3 groups")
    index = {label: k for k, label in enumerate(order)}
    codes = []
    for i, g in enumerate(values):
        k = index.get(g)
        if k is None:
            raise ValueError(f"groups[{i}] is {g!r}, not one of the labels "
                             f"{order!r}")
        codes.append(k)
    return codes, tuple(order)


def _numpy_group_codes(values, n):
    """group_codes for a numpy array of numbers or strings, vectorised.

    numpy's sort order for these dtypes is Python's (numbers by value,
    strings by code point), so the groups come out in the same order.
    """
    if len(values) != n:
        raise ValueError(f"groups has length {len(values)} but counts has "
                         f"length {n}; expected one group label per count")
    if values.dtype.kind == "f":
        missing = _np.isnan(values)
        if missing.any():
            i = int(_np.flatnonzero(missing)[0])
            raise ValueError(f"groups[{i}] is nan, a missing group label")
    order, codes = _np.unique(values, return_inverse=True)
    if len(order) != 3:
        shown = order[:5].tolist()
        raise ValueError(f"groups has {len(order)} distinct labels "
                         f"({shown!r}{'...' if len(order) > 5 else ''}); "
                         f"expected exactly 3 groups")
    return codes.ravel(), tuple(order.tolist())


def group_summary(counts, codes):
    """Sizes and means of the three groups.

    The sums are exact integers; each mean is float(sum) / n, one rounding of
    the sum and one of the quotient, as the R and command-line hosts compute
    it, so every host passes the library the same bits. An empty group has
    size 0 and mean 0.
    """
    if _np is not None and isinstance(codes, _np.ndarray):
        y = _np.asarray(counts, dtype=_np.int64)
        sizes = _np.bincount(codes, minlength=3).tolist()
        sums = [int(y[codes == k].sum(dtype=_np.int64)) for k in range(3)]
    else:
        sizes = [0, 0, 0]
        sums = [0, 0, 0]
        values = counts.tolist() if _np is not None and isinstance(
            counts, _np.ndarray) else counts
        for y, k in zip(values, codes):
            sizes[k] += 1
            sums[k] += y
    means = [float(s) / n if n else 0.0 for s, n in zip(sums, sizes)]
    return sizes, means
