\name{quorvane_theta}
\alias{quorvane_theta}
\alias{coef.quorvane_theta}
\alias{vcov.quorvane_theta}
\alias{confint.quorvane_theta}
\alias{anova.quorvane_theta}
\alias{logLik.quorvane_theta}
\alias{nobs.quorvane_theta}
\alias{summary.quorvane_theta}
\alias{print.summary.quorvane_theta}
\alias{plot.quorvane_theta}
\alias{format.quorvane_theta}
\alias{print.quorvane_theta}
\title{Methods for an Estimate of the Negative-Binomial Shape}
\description{
  The stats generics on the result of \code{\link{theta_ml}} for one vector
  of counts, as they work on a \code{MASS::glm.nb} fit, for its one
  reported parameter \eqn{\theta}{theta}: its profile-likelihood interval,
  the likelihood-ratio test of overdispersion, and a picture of the
  profile likelihood.
}
\usage{
\method{coef}{quorvane_theta}(object, \dots)
\method{vcov}{quorvane_theta}(object, \dots)
\method{confint}{quorvane_theta}(object, parm, level = 0.95,
        method = c("profile", "wald"), \dots)
\method{logLik}{quorvane_theta}(object, \dots)
\method{anova}{quorvane_theta}(object, \dots)
\method{nobs}{quorvane_theta}(object, \dots)
\method{summary}{quorvane_theta}(object, level = 0.95, \dots)
\method{print}{summary.quorvane_theta}(x, digits = max(3L, getOption("digits") - 3L), \dots)
\method{plot}{quorvane_theta}(x, level = 0.95, points = 201L, \dots)
\method{format}{quorvane_theta}(x, digits = 6L, \dots)
\method{print}{quorvane_theta}(x, \dots)
}
\arguments{
  \item{object, x}{an object of class \code{"quorvane_theta"} (for
    \code{print.summary.quorvane_theta}, its summary).}
  \item{parm}{as in \code{\link{confint}}: the parameters by name or
    number. \eqn{\theta}{theta} is the only one, \code{"theta"} or
    \code{1}; any other is an error.}
  \item{level}{the confidence level, a number strictly between 0 and 1.}
  \item{method}{\code{"profile"} (the default): the profile-likelihood
    interval; \code{"wald"}: the Wald interval on the log scale.}
  \item{points}{the number of points of the curve, at least 2.}
  \item{digits}{the number of significant digits to show.}
  \item{\dots}{for \code{plot}, graphical parameters passed on to
    \code{\link{plot.default}}; for \code{anova}, nothing (a fit is
    compared with its own Poisson model only); otherwise ignored.}
}
\details{
  \code{coef} is \eqn{\theta}{theta} (named \code{theta}); \code{vcov} the
  1 by 1 matrix of its variance, the squared standard error; \code{nobs}
  the number of counts.

  \strong{The likelihood.} With each group's mean at its sample mean (the
  maximum for every \eqn{\theta}{theta}), the log-likelihood is
  \deqn{l(\theta) = \sum_i [\log\Gamma(y_i + \theta) - \log\Gamma(\theta) -
    \log y_i! + \theta\log\frac{\theta}{\theta + \mu_g} +
    y_i\log\frac{\mu_g}{\theta + \mu_g}],}{l(theta) = sum_i [lgamma(y_i +
    theta) - lgamma(theta) - lgamma(y_i + 1) + theta log(theta/(theta + mu_g))
    + y_i log(mu_g/(theta + mu_g))],}
  the full log density, as \code{logLik(MASS::glm.nb(y ~ g))} reports it;
  \code{logLik} gives \eqn{l(\hat\theta)}{l(theta_hat)} with 4 degrees of
  freedom (three means and \eqn{\theta}{theta}): the fit's own
  \code{log_likelihood} (no interval is searched for), so it is the
  number \code{summary} and \code{anova} show, bit for bit. As \eqn{\theta \to
  \infty}{theta -> Inf} it tends to the Poisson log-likelihood at the same
  means.

  \strong{The profile-likelihood interval} at level \eqn{1 - \alpha}{1 -
  alpha} is the set of \eqn{\theta}{theta} whose deviance
  \eqn{D(\theta) = 2[l(\hat\theta) - l(\theta)]}{D(theta) = 2[l(theta_hat)
  - l(theta)]} is at most the \eqn{\chi^2_1}{chi-squared(1)} quantile at
  \eqn{1 - \alpha}{1 - alpha} (3.84 at 0.95). Unlike the Wald interval it
  follows the skew of the likelihood and never runs below zero. Its ends
  are found on the log scale of \eqn{\theta}{theta}, with \eqn{D}{D}
  evaluated without cancellation, to a relative \eqn{10^{-12}}{1e-12}. At
  the edges it says what the data say:
  \itemize{
    \item the upper end is \code{Inf} where the deviance never rises above
      the cut as \eqn{\theta}{theta} grows: the data cannot rule out a
      Poisson model at that level. This happens on real data with a finite
      \eqn{\hat\theta}{theta_hat}, exactly when the test below has LR below
      the cut;
    \item where \eqn{\hat\theta = \infty}{theta_hat = Inf} (no
      overdispersion) the interval is \code{[lower, Inf)};
    \item where \eqn{\hat\theta = 0}{theta_hat = 0} (boundary) it would be
      \code{[0, upper]}, but with any positive count the likelihood falls
      to \eqn{-\infty}{-Inf} at 0 and there is no interval;
    \item where there is no estimate there is no interval: both ends are
      \code{NaN}; where the data say nothing about dispersion (outcome
      \code{"no-information"}: every count 0, or no group with two
      observations) both ends are \code{NA} by the MLE (\code{NaN} by the
      library's method, for all-zero counts).
  }

  \strong{The Wald interval} (\code{method = "wald"}) is taken on the log
  scale, \eqn{\log\hat\theta \pm z_{1-\alpha/2}\,\mathrm{se}/\hat\theta}{
  log(theta) -/+ z * se / theta} (the delta method), and mapped back; its
  ends are \code{NaN} where the standard error is.

  \strong{The test of overdispersion} is the likelihood-ratio test of the
  Poisson model (\eqn{\theta = \infty}{theta = Inf}) with the same group
  means: \eqn{LR = 2[l(\hat\theta) - l(\infty)]}{LR = 2[l(theta_hat) -
  l(Inf)]}, the same as \code{2 * (logLik(MASS::glm.nb(y ~ g)) -
  logLik(glm(y ~ g, family = poisson)))}. The null lies on the edge of the
  parameter space, so the p-value is taken against the mixture
  \eqn{\frac12\chi^2_0 + \frac12\chi^2_1}{1/2 chi-squared(0) + 1/2
  chi-squared(1)}: \eqn{p = \frac12 P(\chi^2_1 > LR)}{p = P(chi-squared(1) >
  LR) / 2} for LR > 0, and \eqn{p = 1}{p = 1} where LR = 0. \code{anova}
  sets it out as a comparison of nested models: the Poisson model (3
  parameters) and the negative binomial (4), their log-likelihoods, LR and
  p. The fit holds them: \code{fit$lr} and \code{fit$p_value}, with
  \code{fit$log_likelihood} and \code{fit$poisson_log_likelihood}, each
  an ordinary number to R code, computed when it is first read (they cost
  about as much as the fit where the counts are many and distinct, so a fit
  whose test is never read does not pay for it); \code{summary(fit)$profile} and
  \code{anova} show those same numbers, and a matrix fit with
  \code{interval = TRUE} has them per row. With the MLE,
  \eqn{l(\hat\theta)}{l(theta_hat)} is the likelihood's maximum over
  \eqn{[0, \infty]}{[0, Inf]}: where the outcome is
  \code{"no-overdispersion"} but the score still has a root above
  488281.25, LR is taken there and is small but positive. Where there is no
  information, LR and p are \code{NA} by the MLE (0 and 1 by the library's
  method).

  \strong{The method.} Every figure here follows the fit's
  \code{method}: with \code{"mle"} the likelihood is evaluated on the
  counts' histogram (distinct values with their multiplicities), as the
  estimate was; with \code{"library"} on the counts as the library reads
  them, as before. \code{print} and \code{summary} name the method.

  \code{plot} draws \eqn{D(\theta)}{D(theta)} against \eqn{\theta}{theta}
  on a log axis over the interval with a margin, with the cut as a dashed
  line, \eqn{\hat\theta}{theta_hat} as a dotted one (stopping below the
  legend, which names the interval) and the finite ends as points; an open end (\code{Inf}) is an arrow along the cut line, never a
  bound, and where the upper end is open the level the deviance tends to
  as \eqn{\theta \to \infty}{theta -> Inf}, the test's LR, is drawn too:
  it stays below the cut, which is why the end is open. Where there is no interval there is nothing to draw, and it is
  an error.

  Every figure comes from the package's host core, the same as the command
  line and the Python package give.
}
\value{
  \code{confint} returns a 1 by 2 matrix with row \code{"theta"} and the
  ends named by their percentages (\code{"2.5 \%"}, \code{"97.5 \%"}).
  \code{logLik} returns an object of class \code{"logLik"}.
  \code{anova} returns an object of class \code{c("anova",
  "data.frame")} with rows \code{Poisson} and \code{negative binomial}
  and columns \code{theta}, \code{Df}, \code{logLik}, \code{LR} and
  \code{Pr(>Chi)}.
  \code{summary} returns an object of class
  \code{"summary.quorvane_theta"}: \code{groups} (size and mean),
  \code{estimate} (\eqn{\theta}{theta} and the dispersion with their
  standard errors), \code{outcome}, and \code{profile}, a named vector of
  \code{log_likelihood}, \code{poisson_log_likelihood}, \code{lr},
  \code{p_value}, \code{level}, \code{cut}, \code{lower} and \code{upper}.
  \code{plot} returns, invisibly, the points drawn (\code{theta},
  \code{deviance}), the \code{cut} and the \code{interval}. \code{format}
  returns two lines of text, which \code{print} prints.
}
\examples{
fit <- theta_ml(breaks ~ tension, data = warpbreaks)
coef(fit)
confint(fit)                    # profile likelihood
confint(fit, method = "wald")   # Wald, on the log scale
logLik(fit)
anova(fit)                      # against the Poisson model
summary(fit)
plot(fit)

## a finite estimate whose data cannot rule out Poisson: the upper end is Inf
small <- theta_ml(c(3, 2, 7, 5, 4, 7, 1, 8, 8, 3, 4, 0), rep(c("a", "b", "c"), each = 4))
confint(small)
}
\keyword{models}
