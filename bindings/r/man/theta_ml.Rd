\name{theta_ml}
\alias{theta_ml}
\alias{theta_ml.default}
\alias{theta_ml.formula}
\alias{theta_ml.matrix}
\alias{theta_ml.dgCMatrix}
\alias{theta_ml.Matrix}
\alias{theta_score}
\title{Maximum-Likelihood Negative-Binomial Shape for Three Groups}
\description{
  Estimates the common shape parameter \eqn{\theta}{theta} (the \code{size}
  of \code{\link{dnbinom}}; the dispersion is \eqn{1/\theta}{1/theta}) of
  negative-binomial counts from three groups, each with its own mean, by
  maximum likelihood (or, on request, as the Quorvane library's
  \code{newton_Shape} gives it): for one vector of counts, or for every row
  of a count matrix (features in rows, samples in columns). \code{theta_score}
  evaluates the score, the derivative of the log-likelihood with respect to
  \eqn{\theta}{theta}, whose root the estimate is.
}
\usage{
theta_ml(counts, \dots)

\method{theta_ml}{default}(counts, group, method = c("mle", "library"), order = NULL, \dots)

\method{theta_ml}{formula}(counts, data = NULL, subset, \dots)

\method{theta_ml}{matrix}(counts, group, threads = getOption("Quorvane.threads", 0L),
         method = c("mle", "library"), order = NULL, interval = FALSE,
         level = 0.95, \dots)

\method{theta_ml}{dgCMatrix}(counts, group, threads = getOption("Quorvane.threads", 0L),
         method = c("mle", "library"), order = NULL, interval = FALSE,
         level = 0.95, \dots)

\method{theta_ml}{Matrix}(counts, group, threads = getOption("Quorvane.threads", 0L),
         method = c("mle", "library"), order = NULL, interval = FALSE,
         level = 0.95, \dots)

theta_score(theta, counts, group, order = NULL)
}
\arguments{
  \item{counts}{a numeric (integer or double) vector of counts: whole
    numbers from 0 to 2147483647, with no \code{NA}; a numeric matrix of
    counts with one feature per row and one sample per column; a sparse
    matrix of the \pkg{Matrix} package (a \code{dgCMatrix} is read as it
    is, other classes are converted to one); or, for the formula method, a
    formula \code{y ~ g} naming the counts and the grouping variable.}
  \item{group}{a vector or factor of group labels with exactly three groups
    and no \code{NA}: one per count, or one per column of a matrix. A
    factor's groups are its three levels, in level order (a level without
    counts is an empty group; a factor with more than three levels is an
    error that names the unused ones, which \code{\link{droplevels}}
    drops); otherwise they are the distinct values in the order they first
    appear. Numbers are grouped by their exact value, each group named by
    the shortest decimal that reads back as that value: \code{0.3} and
    \code{0.1 + 0.2} are two groups, \code{"0.3"} and
    \code{"0.30000000000000004"}, as in the Python package (\code{-0} is
    \code{0}); logical and integer labels as \code{as.character} writes
    them. For a matrix, a group vector named by sample (a sample
    sheet, a design) is paired with the columns by name, in any order, as
    the command line pairs \code{--design}: its names must be the column
    names, each once, or it is an error; unnamed labels (or a matrix
    without column names) pair by position.}
  \item{order}{\code{NULL} (the default), or the three group labels in the
    order to use, as the command line's \code{--order}: every label must
    be one of them, and a group may be empty. It takes precedence over a
    factor's levels. Three different, non-empty labels, or an error such as
    \code{"order: expected 3 different group labels, found 'a' twice"}.}
  \item{data}{a data frame (or list or environment) in which the variables
    of the formula are found.}
  \item{subset}{for the formula method, the observations to use, as in
    \code{\link{lm}}: an expression evaluated in \code{data}. As in
    \code{lm}, a factor's levels that no selected observation has are
    dropped; without \code{subset}, the levels stand as they are.}
  \item{threads}{the number of threads for the rows of a matrix; \code{0}
    takes one per core. The default is the option
    \code{Quorvane.threads} (\code{0} when it is not set). Where the
    environment limits the cores the default is at most that limit: 2 when
    \env{_R_CHECK_LIMIT_CORES_} is set (as \command{R CMD check --as-cran}
    sets it), and \env{OMP_THREAD_LIMIT} where it is set; a request above
    the limit gets the limit. A whole number from 0 to 4096, or an error:
    \code{"threads: expected a whole number from 0 (one per core) to 4096,
    found 5000"}. The results are the same bits at any number of threads.
    Where the system cannot start as many threads as asked (a memory cap,
    as on HPC schedulers) the core goes on with those it could start, the
    same bits, and never aborts R.}
  \item{interval}{for a matrix, \code{TRUE} to add each row's
    profile-likelihood interval at \code{level} and the likelihood-ratio
    test of overdispersion, as the columns \code{lower}, \code{upper},
    \code{lr} and \code{p} (those of \command{quorvane batch --interval},
    the same bits); see \code{\link{quorvane_theta}}. It costs a few times
    the estimate alone.}
  \item{level}{with \code{interval = TRUE}, the interval's confidence
    level, a number strictly between 0 and 1; given without it, an
    error.}
  \item{method}{which estimate of \eqn{\theta}{theta}: \code{"mle"} (the
    default) the maximum-likelihood estimate, the root of the score to the
    accuracy the data allow; \code{"library"} the Quorvane library's
    \code{newton_Shape} result, bit for bit as the library gives it (see
    Details). Any other value is an error: \code{"method: expected mle or
    library, found 'newton'"}. For the formula method, passed on in
    \code{\dots}.}
  \item{theta}{a numeric vector of finite positive values of
    \eqn{\theta}{theta}; any other value is an error:
    \code{"theta: expected a finite number greater than 0, found 0"}.}
  \item{\dots}{for the formula method, \code{method} and \code{order};
    nothing else: any further argument is an error.}
}
\details{
  The group means are the sample means, which are the maximum-likelihood
  estimates of the means for any \eqn{\theta}{theta}, so the estimate is
  the \code{theta} of \code{MASS::glm.nb(y ~ g)}.

  \strong{The two methods.} \code{method = "mle"} (the default) is the host
  core's own solver: the same coarse search from \eqn{\theta = 0.01}{theta
  = 0.01} (downwards by factors of 10, upwards by factors of 5 to 488281.25)
  brackets the root of an accurately evaluated score (it keeps its sign
  where \eqn{\theta}{theta} is far larger than the counts), then
  safeguarded Newton steps in \eqn{\log\theta}{log theta} stop on a
  relative criterion, so \eqn{\theta}{theta} is the root to the accuracy
  the data allow. Its cost per evaluation grows with the number of distinct
  counts, not with their size. Its standard error is
  \eqn{1/\sqrt{-S'(\hat\theta)}}{1/sqrt(-S'(theta_hat))} from the analytic
  curvature (trigamma sums). \code{method = "library"} is the library's
  \code{newton_Shape}, bit for bit: Newton's method from the same search,
  stopping where \eqn{|S(\theta)| < 10^{-6}}{|S(theta)| < 1e-6}, an
  absolute rule that can stop far from the root where the likelihood is
  flat (standard error much larger than \eqn{\theta}{theta}), and returns
  the search's start value itself where the score there is already that
  small; its standard error comes from a central difference of the score
  over \eqn{\theta(1 \pm 10^{-4})}{theta * (1 +/- 1e-4)}, right to about
  \eqn{10^{-8}}{1e-8}, and its cost grows with the sum of the counts (one
  step for each unit of every count at every evaluation).

  Measured at commit 9a8854e on warpbreaks, InsectSprays (sprays A, B, F and C, D, E) and
  MASS's housing (by satisfaction and by influence) with R 4.2.2 and MASS
  7.3-58.2: the MLE is within \eqn{1.5 \times 10^{-11}}{1.5e-11} relative of
  \code{glm.nb}'s and \code{MASS::theta.ml}'s \code{theta} on housing by
  satisfaction, where MASS's own stopping rules are the limit, and within
  \eqn{2.3 \times 10^{-13}}{2.3e-13} elsewhere; the library's
  \code{newton_Shape} within \eqn{4.7 \times 10^{-7}}{4.7e-7}. On
  warpbreaks the MLE and its standard error are within
  \eqn{3.5 \times 10^{-15}}{3.5e-15} and \eqn{1.2 \times 10^{-14}}{1.2e-14}
  of the root and of \eqn{1/\sqrt{-S'}}{1/sqrt(-S')}
  computed at 40 digits; \code{glm.nb}'s \code{SE.theta}, taken at its last
  iterate, is \eqn{8.5 \times 10^{-8}}{8.5e-8} away.

  All arithmetic is in a fixed order of IEEE double operations on the
  package's own logarithm, so the result is the same to the last bit on
  every platform, and the same as the command line (\code{quorvane
  estimate}, \code{quorvane batch}) and the Python package give for the
  same data by the same method.

  The order of the groups fixes which mean goes with which size in the
  library's call, and so the last bit of the library's
  \eqn{\theta}{theta} (never more). By default it is the order in which
  the labels first appear, in every front end; a factor fixes it by its
  levels.

  \strong{No information.} Where every count is 0, or no group has two
  observations (no residual degrees of freedom), the data say nothing about
  dispersion: the outcome is \code{"no-information"}, and by the MLE
  \code{theta}, \code{dispersion}, \code{se}, the interval and the test
  are \code{NA}. The library's method gives what it always gave: for all
  zeros \code{theta = Inf} with that outcome, for one observation per group
  its own outcome (\code{"no-overdispersion"}).

  A matrix's rows are fitted on \code{threads} threads, each row exactly as
  a single estimate of its counts would be. A \code{dgCMatrix} is never
  made dense: each row is gathered from the stored entries.

  By the library's method the cost grows with the sum of the counts: a
  score evaluation costs up to one step for each unit of every count, and an
  estimate takes a few dozen evaluations; counts summing to about
  \eqn{10^8}{1e8} take seconds.

  \strong{Interrupts.} A matrix call can be interrupted (Ctrl-C, or
  \code{setTimeLimit}'s or a GUI's interrupt): the core checks for R's
  interrupt between rows on R's own thread, stops and joins its threads,
  frees what it holds, and the call ends with R's \code{interrupt}
  condition (which \code{tryCatch(..., interrupt = )} catches), with no
  partial result. The threads finish the row each holds first, so a row
  that takes long (the library's method on very large counts) delays the
  stop by its own time. One estimate of a vector is not interrupted: by
  the default method it takes milliseconds even on millions of counts; by
  the library's method it runs to its end.

  \strong{Repeated row names} (a gene symbol twice) are kept as given, in
  the result's row names too, and said once by a warning, the note every
  front end gives: \code{"1 feature name repeats, first 'g1' (rows 3 and
  7); every row is estimated and named as given"}. A data frame whose row
  names repeat cannot go through \code{data.frame()} as it is; set
  \code{rownames(x) <- make.unique(rownames(x))} where unique names are
  needed.

  Bad input is an error that names where it is and what was expected (the
  observation, or the row and column of a matrix, counted from 1, with
  their names), never a number: an argument of the wrong type, \code{NA}, a
  negative, fractional or too large count, a group vector whose length is
  not the number of counts or columns, other than three groups, a bad
  \code{theta}, \code{threads}, \code{level} or \code{order}. The rules
  and their messages are the host core's, the same words as the command
  line and the Python package; the R code checks only the types of its
  objects. A logical matrix, dense or sparse, is refused: its entries are
  not counts.
}
\value{
  For a vector, an object of class \code{"quorvane_theta"}, a list with
  components
  \item{theta}{the estimate: a positive number; \code{Inf} when the
    root of the score lies above \eqn{\theta = 488281.25}{theta =
    488281.25} or there is none, that is, the data show no overdispersion;
    \code{0} when the likelihood rises towards the boundary \eqn{\theta =
    0}{theta = 0}; \code{NA} where the data say nothing about dispersion
    (by the MLE; \code{Inf} by the library's method); \code{NaN} when the
    library's Newton iteration left the domain of the score.}
  \item{dispersion}{\eqn{1/\theta}{1/theta}.}
  \item{se}{the standard error of \code{theta}, or \code{NaN} (\code{NA}
    with \code{theta}).}
  \item{outcome}{\code{"estimate"}, \code{"no-overdispersion"}
    (\code{Inf}), \code{"boundary"} (\code{0}), \code{"no-information"}
    (every count is 0, or no group has two observations) or
    \code{"no-estimate"} (\code{NaN}).}
  \item{method}{\code{"mle"} or \code{"library"}: which estimate
    \code{theta} is.}
  \item{groups, sizes, means}{the three groups' labels, numbers of counts
    and means, in the order used.}
  \item{y, group}{the counts as an integer vector and each one's group
    (1, 2 or 3, in the order of \code{groups}).}
  \item{log_likelihood, poisson_log_likelihood}{the log-likelihood at
    \eqn{\hat\theta}{theta_hat} (the largest; what \code{logLik} gives)
    and at \eqn{\theta = \infty}{theta = Inf}, the Poisson model with the
    same group means.}
  \item{lr, p_value}{the likelihood-ratio test of overdispersion,
    \eqn{LR = 2[l(\hat\theta) - l(\infty)]}{LR = 2[l(theta_hat) -
    l(Inf)]}, and its p-value against \eqn{\frac12\chi^2_0 +
    \frac12\chi^2_1}{1/2 chi-squared(0) + 1/2 chi-squared(1)} (see
    \code{\link{quorvane_theta}}); \code{NaN} where there is no estimate
    to test (\code{"no-estimate"}, \code{"boundary"}).}
  \code{log_likelihood}, \code{lr} and \code{p_value} are \code{NA}
  where the MLE finds no information, as \code{theta} is. Each is
  computed from the fit's data when it is first read (to R code an
  ordinary number; a fit whose test is never read does not pay for it),
  and they are the numbers \code{logLik}, \code{summary} and
  \code{anova} show.
  See \code{\link{quorvane_theta}} for the methods that work on it
  (\code{coef}, \code{vcov}, \code{confint}, \code{nobs}, \code{logLik},
  \code{anova}, \code{summary}, \code{print}).

  For a matrix, a data frame with one row per row of the matrix and the
  columns \code{theta}, \code{dispersion}, \code{se} and \code{outcome} as
  above (and with \code{interval = TRUE} \code{lower}, \code{upper},
  \code{lr} and \code{p}, \code{NA} where there is no information), and
  the method as its attribute \code{"method"}; its row names are the
  matrix's, as given.

  \code{theta_score} returns the score at each value of \code{theta}.
}
\seealso{\code{MASS::glm.nb} and \code{MASS::theta.ml}, which give the
  maximum-likelihood estimate by their own iterations;
  \code{glmGamPoi::overdispersion_mle} for a matrix.}
\examples{
fit <- theta_ml(breaks ~ tension, data = warpbreaks)
fit
fit$theta
fit$se

## the same, from vectors
theta_ml(warpbreaks$breaks, warpbreaks$tension)$theta

## the library's newton_Shape, bit for bit
theta_ml(breaks ~ tension, data = warpbreaks, method = "library")$theta

## under-dispersed counts: no overdispersion, theta = Inf
theta_ml(c(3, 4, 3, 5, 5, 6, 4, 5, 4), rep(1:3, each = 3))

## every row of a count matrix, on two threads
m <- matrix(rnbinom(60, size = 2, mu = rep(c(5, 10, 20), each = 20)), 5,
            dimnames = list(paste0("gene", 1:5), NULL))
theta_ml(m, rep(c("a", "b", "c"), each = 4), threads = 2)

## with each row's profile interval and test of overdispersion
theta_ml(m, rep(c("a", "b", "c"), each = 4), threads = 2, interval = TRUE)

## the groups in an order of one's own
theta_ml(warpbreaks$breaks, warpbreaks$tension, order = c("H", "M", "L"))$groups

## a subset, as in lm()
theta_ml(breaks ~ tension, data = warpbreaks, subset = wool == "A")

## the score changes sign at the estimate
theta_score(c(5, 9.155, 15), warpbreaks$breaks, warpbreaks$tension)
}
\keyword{models}
\keyword{regression}
