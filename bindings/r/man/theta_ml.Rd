\name{theta_ml}
\alias{theta_ml}
\alias{theta_ml.default}
\alias{theta_ml.formula}
\alias{theta_score}
\alias{format.quorvane_theta}
\alias{print.quorvane_theta}
\title{Maximum-Likelihood Negative-Binomial Shape for Three Groups}
\description{
  Estimates the common shape parameter \eqn{\theta}{theta} (the \code{size}
  of \code{\link{dnbinom}}; the dispersion is \eqn{1/\theta}{1/theta}) of
  negative-binomial counts from three groups, each with its own mean, by
  maximum likelihood. \code{theta_score} evaluates the score, the derivative
  of the log-likelihood with respect to \eqn{\theta}{theta}, whose root the
  estimate is.
}
\usage{
theta_ml(counts, \dots)

\method{theta_ml}{default}(counts, group, \dots)

\method{theta_ml}{formula}(counts, data = NULL, \dots)

theta_score(theta, counts, group)

\method{format}{quorvane_theta}(x, digits = 6L, \dots)

\method{print}{quorvane_theta}(x, \dots)
}
\arguments{
  \item{counts}{a numeric vector of non-negative whole numbers, each at most
    2147483647, with no \code{NA}; or, for the formula method, a formula
    \code{y ~ g} naming the counts and the grouping variable.}
  \item{group}{a vector or factor of group labels, one per count, with
    exactly three groups and no \code{NA}. A factor's groups are its three
    levels, in level order (a level without counts is an empty group);
    otherwise they are the sorted distinct values.}
  \item{data}{a data frame (or list or environment) in which the variables
    of the formula are found.}
  \item{theta}{a numeric vector of finite positive values of
    \eqn{\theta}{theta}.}
  \item{x}{an object of class \code{"quorvane_theta"}.}
  \item{digits}{the number of significant digits to show.}
  \item{\dots}{further arguments, passed on or ignored.}
}
\details{
  The group means are the sample means, which are the maximum-likelihood
  estimates of the means for any \eqn{\theta}{theta}, so the estimate is the
  same as the \code{theta} of \code{MASS::glm.nb(y ~ g)}. It is the root of
  the score, found by a coarse search from \eqn{\theta = 0.01}{theta = 0.01}
  (downwards by factors of 10 or upwards by factors of 5) followed by
  Newton's method. All arithmetic is in a fixed order of IEEE double
  operations, so the result is the same to the last bit on every platform.

  The standard error is \eqn{1/\sqrt{-S'(\theta)}}{1/sqrt(-S'(theta))}, the
  inverse square root of the observed information, with the slope
  \eqn{S'}{S'} of the score taken as a central difference over
  \eqn{\theta(1 \pm 10^{-4})}{theta * (1 +/- 1e-4)}. It is \code{NaN} when
  there is no finite positive estimate.

  The cost grows with the sum of the counts: every score evaluation takes one
  step for each unit of every count, and an estimate takes a few dozen
  evaluations: counts summing to about \eqn{10^8}{1e8} take seconds, and the
  call cannot be interrupted once it is in the library.

  Bad input (a wrong type, \code{NA}, a negative, fractional or too large
  count, lengths that differ, other than three groups) is an error that
  names the problem; it never gives a number.
}
\value{
  \code{theta_ml} returns an object of class \code{"quorvane_theta"}, a list
  with components
  \item{theta}{the estimate: a positive number; \code{Inf} when the
    likelihood still rises at \eqn{\theta = 488281.25}{theta = 488281.25},
    that is, the data show no overdispersion; \code{0} when it rises towards
    the boundary \eqn{\theta = 0}{theta = 0}; or \code{NaN} (or another
    non-finite or negative value) when Newton's method left the domain of
    the score.}
  \item{se}{the standard error of \code{theta}, or \code{NaN}.}
  \item{outcome}{\code{"estimate"}, \code{"no overdispersion"} (\code{Inf}),
    \code{"boundary"} (\code{0}) or \code{"no estimate"}.}
  \item{groups, sizes, means}{the three groups' labels, numbers of counts
    and means, in the order used.}
  \code{theta_score} returns the score at each value of \code{theta}.
  \code{format} returns two lines of text, which \code{print} prints.
}
\seealso{\code{MASS::glm.nb} and \code{MASS::theta.ml}, which give the same
  estimate by iteratively reweighted least squares.}
\examples{
fit <- theta_ml(breaks ~ tension, data = warpbreaks)
fit
fit$theta
fit$se

## the same, from vectors
theta_ml(warpbreaks$breaks, warpbreaks$tension)$theta

## under-dispersed counts: no overdispersion, theta = Inf
theta_ml(c(3, 4, 3, 5, 5, 6, 4, 5, 4), rep(1:3, each = 3))

## the score changes sign at the estimate
theta_score(c(5, 9.155, 15), warpbreaks$breaks, warpbreaks$tension)
}
\keyword{models}
\keyword{regression}
