"""Python objects in the forms the compiled core reads.

Only the types are decided here: which containers hold counts and labels,
which element types are numbers. Whether a number is a count, how many
groups there are and whether the lengths match is the core's to check, with
the same messages as every other front end. numpy and pandas are optional:
they are used only when the user's objects come from them.
"""

import math
import numbers
import operator
import sys
from collections.abc import Mapping, Set

from . import _core

# Buffer formats the core reads in place (memoryview and array.array).
_READ_IN_PLACE = {"i", "l", "q", "d"}


def article_type(value):
    """'a str', 'an int': the type of value, for messages."""
    name = type(value).__name__
    return ("an " if name[:1].lower() in "aeiou" else "a ") + name


def _numpy():
    return sys.modules.get("numpy")


def _pandas():
    """pandas if it is loaded: an object cannot come from it otherwise."""
    return sys.modules.get("pandas")


def is_ndarray(value):
    np = _numpy()
    return np is not None and isinstance(value, np.ndarray)


def is_dataframe(value):
    pd = _pandas()
    return pd is not None and isinstance(value, pd.DataFrame)


def pandas_values(value):
    """A Series' or DataFrame's values as numpy, missing values as NaN."""
    pd = _pandas()
    np = _numpy()
    dtypes = [value.dtype] if isinstance(value, pd.Series) else list(value.dtypes)
    if any(isinstance(t, pd.api.extensions.ExtensionDtype) and
           pd.api.types.is_numeric_dtype(t) and not pd.api.types.is_bool_dtype(t)
           for t in dtypes):
        # Nullable integers (Int64) and the like: pd.NA is a missing count.
        return value.to_numpy(dtype=np.float64, na_value=np.nan)
    return value.to_numpy()


def _check_container(value, what):
    if isinstance(value, (str, bytes, bytearray)) or isinstance(value, (Mapping, Set)):
        raise TypeError(f"{what}: expected a sequence or array, found {article_type(value)}")


def _as_list(value, what):
    _check_container(value, what)
    try:
        return list(value)
    except TypeError:
        raise TypeError(f"{what}: expected a sequence or array, found {article_type(value)}") from None


def numpy_counts(a, what="counts"):
    """A numpy array of counts with elements the core reads in place
    (int32, int64, float64, native byte order), or None for an object array,
    whose elements are converted one by one."""
    np = _numpy()
    kind = a.dtype.kind
    if kind == "O":
        return None
    if kind in "iu" and a.dtype.itemsize <= 8:
        if a.dtype.isnative and a.dtype.itemsize in (4, 8) and kind == "i":
            return a
        # Unsigned 64-bit values above 2**63 would wrap as int64; as doubles
        # they stay too large.
        return a.astype(np.float64 if a.dtype == np.uint64 else np.int64)
    if kind == "f":
        return a if a.dtype == np.float64 and a.dtype.isnative else a.astype(np.float64)
    raise TypeError(f"{what}: expected numbers, found a numpy array of dtype {a.dtype}")


def vector_counts(counts, shapes="a one- or two-dimensional array"):
    """One estimate's counts: a one-dimensional buffer the core reads in
    place, or a list of Python objects it converts. `shapes` says what an
    array may be, for the message about one that is not."""
    if type(counts) is list:
        return counts
    if type(counts) is tuple:
        return list(counts)
    if is_ndarray(counts):
        refuse_masked(counts, "counts")
        if counts.ndim != 1:
            raise TypeError(f"counts: expected {shapes}, found an array of shape "
                            f"{counts.shape}")
        a = numpy_counts(counts)
        return counts.tolist() if a is None else a
    pd = _pandas()
    if pd is not None and isinstance(counts, pd.Series):
        return vector_counts(pandas_values(counts), shapes)
    if not isinstance(counts, (bytes, bytearray)):
        try:
            view = memoryview(counts)
        except TypeError:
            view = None
        if view is not None:
            if view.ndim == 1 and view.format in _READ_IN_PLACE:
                return view
            if view.ndim == 1:
                return view.tolist()
    return _as_list(counts, "counts")


def _missing_label(label):
    if label is None:
        return True
    if isinstance(label, float) and math.isnan(label):
        return True
    pd = _pandas()
    return pd is not None and label is pd.NA


def label_text(label, where):
    """A group label as the text the core compares: a str as it is, an
    integer in decimal, any other real number by its exact value, written
    as its shortest round-trip decimal (the core's describe_number: 0.3 and
    0.1 + 0.2 are two groups, 1 and 1.0 one, -0.0 is 0), bytes as UTF-8,
    anything else as str(). None, NaN and pandas' NA are missing labels."""
    if isinstance(label, str):
        return label
    if _missing_label(label):
        raise ValueError(f"{where}: expected a group label, found {label!r} (missing)")
    if isinstance(label, numbers.Integral) and not isinstance(label, bool):
        return str(int(label))
    if isinstance(label, numbers.Real) and not isinstance(label, bool):
        f = float(label)
        if math.isnan(f):
            raise ValueError(f"{where}: expected a group label, found {label!r} (missing)")
        return _core.describe_number(f + 0.0)
    if isinstance(label, (bytes, bytearray)):
        try:
            return bytes(label).decode("utf-8")
        except UnicodeDecodeError:
            raise ValueError(f"{where}: expected a group label, found {label!r} "
                             f"(not UTF-8)") from None
    return str(label)


def _label_texts(values, what):
    """The texts of labels, each distinct label converted once."""
    if set(map(type, values)) <= {str}:
        return values
    seen = {}
    texts = []
    for i, v in enumerate(values):
        key = (type(v), v)
        try:
            text = seen.get(key)
        except TypeError:  # an unhashable label
            text = None
            key = None
        if text is None:
            text = label_text(v, f"{what}, observation {i + 1}")
            if key is not None:
                seen[key] = text
        texts.append(text)
    return texts


def _categorical(groups):
    """The pandas Categorical behind groups (a Categorical, a categorical
    Series or CategoricalIndex), or None."""
    pd = _pandas()
    if pd is None:
        return None
    if isinstance(groups, pd.Categorical):
        return groups
    if isinstance(groups, (pd.Series, pd.Index)) and isinstance(groups.dtype, pd.CategoricalDtype):
        return groups.array if isinstance(groups, pd.Series) else groups.values
    return None


class Grouping:
    """The labels of the observations (or columns) as given and as texts,
    and the group order: labels=, else a Categorical's three categories,
    else none (the order of first appearance)."""

    __slots__ = ("values", "texts", "order_values", "order_texts", "order_name")

    def __init__(self, groups, labels=None, what="group"):
        self.values = _label_values(groups, what)
        self.texts = _label_texts(self.values, what)
        self.order_values, self.order_texts, self.order_name = (), [], "labels"
        if labels is not None:
            self.order_values = tuple(_label_values(labels, "labels"))
            self.order_texts = _label_texts(list(self.order_values), "labels")
            return
        categorical = _categorical(groups)
        if categorical is not None:
            self._order_of_categories(categorical, what)

    def _order_of_categories(self, categorical, what):
        # A Categorical's categories are its groups in order, as an R
        # factor's levels are; an unused one is an empty group, which only
        # an order the user gives (labels=) may have.
        import numpy as np
        categories = list(categorical.categories)
        codes = np.asarray(categorical.codes)
        used = np.bincount(codes[codes >= 0], minlength=len(categories))
        unused = [c for c, n in zip(categories, used.tolist()) if n == 0]
        if unused:
            shown = ", ".join(_core.describe_field(label_text(c, what)) for c in unused[:5])
            more = ", ..." if len(unused) > 5 else ""
            raise ValueError(
                f"{what}: expected every category to have an observation, found "
                f"{len(unused)} unused ({shown}{more}); drop unused categories with "
                f".remove_unused_categories() (.cat.remove_unused_categories() on a Series), "
                f"or give the groups' order with labels=")
        if len(categories) == 3:
            self.order_values = tuple(categories)
            self.order_texts = [label_text(c, what) for c in categories]
            self.order_name = "group categories"

    def in_order(self, ordered_texts):
        """The groups as the user gave them, in the order of the core's
        texts."""
        if self.order_texts:
            by_text = dict(zip(self.order_texts, self.order_values))
        elif self.texts is self.values:  # every label is a str
            return ordered_texts
        else:
            by_text = {}
            for t in ordered_texts:
                by_text[t] = self.values[self.texts.index(t)] if t in self.texts else t
        return tuple(by_text.get(t, t) for t in ordered_texts)


def _label_values(groups, what):
    if type(groups) is list:
        return groups
    if is_ndarray(groups):
        if groups.ndim != 1:
            raise TypeError(f"{what}: expected a one-dimensional sequence of labels, "
                            f"found an array of shape {groups.shape}")
        refuse_masked(groups, what)
        return groups.tolist()
    pd = _pandas()
    if pd is not None and isinstance(groups, (pd.Series, pd.Index, pd.Categorical)):
        return list(groups)
    return _as_list(groups, what)


def refuse_masked(a, what):
    """A numpy masked array with masked entries is refused: the core would
    read the values under the mask."""
    np = _numpy()
    if isinstance(a, np.ma.MaskedArray) and np.ma.is_masked(a):
        raise TypeError(
            f"{what}: expected an array without masked entries, found a numpy masked array "
            f"with {int(np.ma.count_masked(a))} masked; leave the masked observations out of "
            f"both counts and groups, or fill them (.filled(...))")


def _shown_names(names):
    shown = ", ".join(_core.describe_field(str(n)) for n in names[:5])
    return shown + (", ..." if len(names) > 5 else "")


def paired_by_name(groups, names, what, of):
    """A pandas Series of labels in the order of `names` (a DataFrame's
    columns, a Series' index), matched by its index: never by position,
    so that a sample sheet in another order gives each sample its own
    group. `of` says what names are, for messages."""
    index = groups.index
    if index.equals(names):
        return groups
    if not index.is_unique:
        repeated = index[index.duplicated()].unique().tolist()
        raise ValueError(f"{what}: a pandas Series is paired with the counts by its index, "
                         f"which repeats {_shown_names(repeated)}")
    missing = [n for n in names if n not in index]
    extra = [n for n in index if n not in names]
    if missing or extra:
        parts = []
        if missing:
            parts.append(f"no label for {len(missing)} of {of} ({_shown_names(missing)})")
        if extra:
            parts.append(f"{len(extra)} not among {of} ({_shown_names(extra)})")
        raise ValueError(f"{what}: a pandas Series is paired with the counts by its index, "
                         f"which does not match {of}: " + "; ".join(parts) +
                         "; pass a list or array to pair by position")
    return groups.reindex(names)


def thread_count(threads):
    """threads as the core checks it."""
    if not isinstance(threads, bool):
        try:
            n = operator.index(threads)
        except TypeError:
            pass
        else:
            return _core.checked_threads(n)
    raise TypeError(f"threads: expected {_core.threads_expected}, found {threads!r} "
                    f"({article_type(threads)})")


def point_count(points):
    if isinstance(points, bool):
        raise TypeError("points: expected a whole number, found a bool")
    try:
        return operator.index(points)
    except TypeError:
        raise TypeError(f"points: expected a whole number, found {points!r} "
                        f"({article_type(points)})") from None


def theta_value(theta):
    """theta as a float; its value is the core's to check."""
    if isinstance(theta, bool) or not isinstance(theta, numbers.Real):
        raise TypeError(f"theta: expected {_core.theta_expected}, found {theta!r} "
                        f"({article_type(theta)})")
    return float(theta)
