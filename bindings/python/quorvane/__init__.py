"""Maximum-likelihood negative-binomial shape for three groups.

    >>> import quorvane
    >>> fit = quorvane.theta_ml([26, 30, 54, 18, 21, 29, 36, 21, 24],
    ...                         ["L", "L", "L", "M", "M", "M", "H", "H", "H"])
    >>> fit.theta, fit.se, fit.outcome, fit.conf_int()

theta_ml estimates the common shape theta (the "size"; the dispersion is
1/theta) of negative-binomial counts from three groups with their own means,
for one set of counts or for every row of a count matrix; score evaluates
the derivative of the log-likelihood whose root it is. The arithmetic is the
Quorvane library and its host core, compiled into the package (quorvane._core),
so the results have the same bits as the command line's and R's.
"""

try:
    from . import _core
except ImportError as e:  # pragma: no cover - only outside an installation
    raise ImportError(
        f"quorvane's compiled module _core is missing from {__path__[0]}: this is the "
        f"package's source folder, not an installed package. Install it with `pip install "
        f"--no-build-isolation ./bindings/python` and import it from another folder.") from e

from ._estimate import score, theta_ml
from ._results import (BOUNDARY, ESTIMATE, NO_ESTIMATE, NO_INFORMATION,
                       NO_OVERDISPERSION, OUTCOMES, ThetaFit, ThetaFits)

from ._version import __version__  # written by setup.py, from quorvane.h
__all__ = ["theta_ml", "score", "ThetaFit", "ThetaFits", "OUTCOMES", "ESTIMATE",
           "NO_OVERDISPERSION", "BOUNDARY", "NO_ESTIMATE", "NO_INFORMATION"]
