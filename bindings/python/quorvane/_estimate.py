"""theta_ml and score: the user's objects to the core and back."""

from __future__ import annotations

import sys
import warnings
from typing import Any, Iterable, Optional, Sequence, Union

from . import _convert, _core
from ._results import OUTCOMES, ThetaFit, ThetaFits, _level

MLE = "mle"
LIBRARY = "library"


def _method_text(method: Any) -> str:
    """The method's name for the core, which accepts mle or library and
    rejects anything else with the message of every front end."""
    return method if isinstance(method, str) else repr(method)


def _grouped(counts, groups, labels, estimate, method=MLE):
    """The core's data of one estimate, and the grouping of its labels."""
    pd = _convert._pandas()
    if pd is not None and isinstance(counts, pd.Series) and isinstance(groups, pd.Series):
        groups = _convert.paired_by_name(groups, counts.index, "group", "the counts' index")
    values = _convert.vector_counts(counts, "a one- or two-dimensional array" if estimate
                                    else "a one-dimensional array")
    grouping = _convert.Grouping(groups, labels)
    data = _core.group_and_fit(values, grouping.texts, grouping.order_texts,
                               grouping.order_name, estimate, _method_text(method))
    return data, grouping


def _is_sparse(counts):
    scipy_sparse = sys.modules.get("scipy.sparse")
    return scipy_sparse is not None and scipy_sparse.issparse(counts)


def _sparse_columns(counts):
    """A scipy.sparse matrix as compressed-column arrays the core reads:
    int32 column pointers and row indices, float64 values, duplicate
    entries summed (a copy: the user's matrix is left as it is)."""
    import numpy as np
    if counts.ndim != 2:
        raise TypeError(f"counts: expected a two-dimensional sparse matrix, found shape "
                        f"{counts.shape}")
    m = counts.tocsc(copy=True)
    m.sum_duplicates()
    if m.dtype.kind not in "iuf":
        raise TypeError(f"counts: expected numbers, found a sparse matrix of dtype {m.dtype}")
    if m.nnz > 2**31 - 1 or max(m.shape) > 2**31 - 1:
        raise ValueError("counts: the sparse matrix is too large: at most 2147483647 rows, "
                         "columns and stored entries")
    return (m.indptr.astype(np.int32), m.indices.astype(np.int32),
            m.data.astype(np.float64), m.shape[0], m.shape[1])


def _matrix(counts, groups, labels, threads, method, level):
    import numpy as np
    row_names = column_names = None
    frame = _convert.is_dataframe(counts)
    if frame:
        row_names, column_names = counts.index, counts.columns
        pd = _convert._pandas()
        if isinstance(groups, pd.Series):
            groups = _convert.paired_by_name(groups, column_names, "group",
                                             "the DataFrame's columns")
        if not row_names.is_unique:
            note = _core.repeated_names_note([str(n) for n in row_names])
            if note:
                warnings.warn(note, stacklevel=3)
    grouping = _convert.Grouping(groups, labels)
    method = _method_text(method)
    if _is_sparse(counts):
        results = _core.fit_sparse(*_sparse_columns(counts), grouping.texts,
                                   grouping.order_texts, grouping.order_name, threads,
                                   None, None, method, level)
    else:
        if frame:
            counts = _convert.pandas_values(counts)
        _convert.refuse_masked(counts, "counts")
        a = _convert.numpy_counts(counts)
        if a is None:
            a = _core.matrix_of_numbers(counts.ravel().tolist(), counts.shape[1],
                                        row_names, column_names)
        results = _core.fit_matrix(a, grouping.texts, grouping.order_texts, grouping.order_name,
                                   threads, row_names, column_names, method, level)
    theta, dispersion, se, codes, ordered, sizes = results[:6]
    fits = ThetaFits(theta, dispersion, se, np.asarray(OUTCOMES)[codes],
                     grouping.in_order(ordered), sizes, row_names, method,
                     interval=results[6:], level=level)
    return fits.to_frame() if frame else fits


Counts = Union[Iterable[Any], Any]


def theta_ml(counts: Counts, groups: Iterable[Any], *, labels: Optional[Sequence[Any]] = None,
             threads: int = 0, method: str = MLE, interval: bool = False,
             level: Optional[float] = None) -> Union[ThetaFit, ThetaFits, Any]:
    """Maximum-likelihood estimate of the common negative-binomial shape theta.

    counts -- the counts of one estimate: a sequence, array.array, numpy
              array or pandas Series of whole numbers from 0 to 2147483647
              (ints, or floats with no fraction); or a count matrix with one
              feature per row and one sample per column: a 2-D numpy array,
              a pandas DataFrame or a scipy.sparse matrix (CSR, CSC, ...).
              A numpy masked array with masked entries is refused.
    groups -- one group label per count (per column of a matrix); exactly
              three distinct labels, compared by their text (a str as it
              is, a number by its exact value). A pandas Series is paired
              by its index with a DataFrame's columns (or a Series of
              counts' index), never by position; a pandas Categorical's
              categories give the group order
    labels -- optional: the three groups in the order to use (a group may
              then be empty); by default a Categorical's categories, else
              the order in which they first appear in `groups`
    threads -- for a matrix, the number of threads (0: one per core, at
              most 4096); the results are the same bits at any number
    method  -- "mle" (the default): the maximum-likelihood estimate, the
              root of the score to the accuracy the data allow; or
              "library": the Quorvane library's newton_Shape result, bit
              for bit (it stops where |S(theta)| < 1e-6, which can be far
              from the root where the likelihood is flat)
    interval, level -- for a matrix: also each row's profile-likelihood
              interval at `level` (0.95 by default; giving a level asks for
              the interval) and the test of overdispersion, the columns
              lower, upper, lr and p of `quorvane batch --interval`

    One set of counts gives a ThetaFit (theta, dispersion, se, outcome,
    conf_int(), summary(), ...; float(fit) is theta); a 2-D array or sparse
    matrix gives a ThetaFits of numpy arrays, one entry per row; a DataFrame
    gives a DataFrame with the columns theta, dispersion, se and outcome
    (and lower, upper, lr, p with the interval), its index kept (and the
    method in its attrs); an index whose names repeat gives one warning.
    theta is inf where the data show no overdispersion, 0.0 at the
    boundary, nan where there is no estimate; where the data say nothing
    about dispersion (outcome "no-information": every count 0, or no group
    with two observations) the MLE's theta, se, dispersion, interval, LR
    and p are None (nan in a matrix's arrays); the library's method gives
    theta inf there, as it always has.

    The core works with the GIL released; a matrix stops at Ctrl-C with
    KeyboardInterrupt. Raises TypeError for an object of the wrong type (a
    string where a count belongs), ValueError for data that are not counts
    of three groups, naming the observation (or row and column) and what
    was expected, and for an option outside its range (threads, level,
    labels, method).
    """
    threads = _convert.thread_count(threads)
    if interval is not True and interval is not False:
        raise TypeError(f"interval: expected True or False, found {interval!r} "
                        f"({_convert.article_type(interval)})")
    if level is not None:
        level = _level(level)
    elif interval:
        level = 0.95
    if (_convert.is_dataframe(counts) or _is_sparse(counts) or
            (_convert.is_ndarray(counts) and counts.ndim == 2)):
        return _matrix(counts, groups, labels, threads, method, level)
    if level is not None:
        raise TypeError("interval, level: for one set of counts, ask the result: "
                        "fit.conf_int(level=...)")
    data, grouping = _grouped(counts, groups, labels, estimate=True, method=method)
    fitted = data.fit()
    return ThetaFit(data, grouping.in_order(fitted[4]), fitted)


def score(theta: float, counts: Counts, groups: Iterable[Any], *,
          labels: Optional[Sequence[Any]] = None) -> float:
    """The score S(theta): the derivative in theta of the log-likelihood,
    with each group's mean at its sample mean; theta_ml's estimate is its
    root. theta is a finite number greater than 0; counts, groups and
    labels are as for one estimate of theta_ml. It is the library's
    erste_Abl_func, whichever method theta_ml uses."""
    theta = _convert.theta_value(theta)
    data, _ = _grouped(counts, groups, labels, estimate=False)
    return data.score(theta)
