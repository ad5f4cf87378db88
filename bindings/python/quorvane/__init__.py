"""Maximum-likelihood negative-binomial shape for three groups.

    >>> import quorvane
    >>> quorvane.theta_ml([26, 30, 54, 18, 21, 29, 36, 21, 24],
    ...                   ["L", "L", "L", "M", "M", "M", "H", "H", "H"])

theta_ml estimates the common shape theta (the "size"; the dispersion is
1/theta) of negative-binomial counts from three groups with their own means;
score evaluates the derivative of the log-likelihood whose root it is. The
arithmetic is the Quorvane C library, loaded with ctypes (see _library for
where it is looked for), so the result has the same bits as every other host.
"""

from ._estimate import (BOUNDARY, ESTIMATE, NO_ESTIMATE, NO_OVERDISPERSION,
                        ThetaEstimate, score, theta_ml)

__version__ = "1.0.0"
__all__ = ["theta_ml", "score", "ThetaEstimate", "ESTIMATE",
           "NO_OVERDISPERSION", "BOUNDARY", "NO_ESTIMATE"]
