"""ThetaFit.plot(): the profile deviance with matplotlib.

The picture shows what the interval means: the deviance 2[l(theta_hat) -
l(theta)] against theta on a log axis, the chi-square cut it is read at,
theta_hat, and the interval as a bar along the bottom. An end that is open
(+inf above, 0 below) or a theta_hat of +inf is drawn as an arrow off the
edge of the plot and written as such, never as a bound the data do not
give. The points and the range are the core's.

The y-range is chosen for the interval, not for the curve's far ends: the
cut sits between about 40% and 75% of the height, and the curve leaves the
top where it rises beyond 2.5 times the cut. The legend sits below the
axes, where it cannot cover the curve.
"""

import math

_MISSING = ("fit.plot() needs matplotlib, which is not installed here "
            "(Debian: apt-get install python3-matplotlib; pip: pip install matplotlib)")


def _new_axes():
    try:
        import matplotlib.pyplot as plt
    except ImportError as e:
        raise ImportError(_MISSING) from e
    # Constrained layout makes room for the legend below the axes.
    return plt.subplots(figsize=(6.4, 5.0), layout="constrained")[1]


def _number(x):
    if x == math.inf:
        return "∞"
    return format(x, ".4g")


def plot_profile(fit, ax, level, points):
    thetas, deviances, lower, upper, cut = fit._data.curve(level, points)
    if not thetas:
        raise ValueError(f"no profile to plot: the outcome is {fit.outcome}, which has no "
                         f"interval")
    if ax is None:
        ax = _new_axes()
    left, right = thetas[0], thetas[-1]
    finite = [d for d in deviances if math.isfinite(d)]
    top = 1.08 * max(1.25 * cut, min(max(finite, default=cut), 2.5 * cut))

    ax.plot(thetas, deviances, color="C0", lw=1.8, label="profile deviance")
    ax.axhline(cut, color="0.35", ls="--", lw=1,
               label=f"χ²₁ cut at {100 * level:g}%: {cut:.4g}")

    theta = fit.theta
    arrow = dict(arrowstyle="-|>", color="C1", lw=1.5)
    if math.isfinite(theta) and theta > 0:
        ax.plot([theta, theta], [0, cut], color="C1", lw=1.2)
        ax.plot([theta], [0], "o", color="C1", clip_on=False, label=f"θ̂ = {_number(theta)}")
    elif theta == math.inf:
        ax.annotate("θ̂ = ∞ (no overdispersion)", xy=(right, 0.5 * cut),
                    xytext=(math.sqrt(left * right), 0.5 * cut), ha="center", va="center",
                    color="C1", arrowprops=arrow)

    # The interval as a bar at the bottom; an open end stops short of the
    # edge and an arrow carries it off the plot.
    bar = 0.04 * top
    step = (right / left) ** 0.06
    lo = lower if lower > 0 else left * step
    hi = upper if upper < math.inf else right / step
    ax.plot([lo, hi], [bar, bar], color="C2", lw=5, solid_capstyle="butt",
            label=f"{100 * level:g}% profile interval [{_number(lower)}, {_number(upper)}]")
    ends = dict(arrowstyle="-|>", color="C2", lw=2, mutation_scale=18)
    if upper == math.inf and fit.lr_statistic > 0:
        # Why the end is open: towards the Poisson limit the deviance levels
        # off at the test's LR, below the cut.
        ax.axhline(fit.lr_statistic, color="C0", ls=":", lw=1,
                   label=f"limit as θ → ∞ (Poisson): LR = {fit.lr_statistic:.3g}")
    if upper == math.inf:
        ax.annotate("", xy=(right, bar), xytext=(hi, bar), arrowprops=ends, annotation_clip=False)
        ax.text(right, 2.8 * bar, "upper end ∞ ", ha="right", color="C2")
    if lower == 0:
        ax.annotate("", xy=(left, bar), xytext=(lo, bar), arrowprops=ends, annotation_clip=False)
        ax.text(left, 2.8 * bar, " lower end 0", ha="left", color="C2")
    for end in (lower, upper):
        if 0 < end < math.inf:
            ax.plot([end, end], [0, cut], color="C2", lw=1, ls=":")

    ax.set_xscale("log")
    ax.set_xlim(left, right)
    if right / left < 100:  # under two decades: label the 2s and 5s too
        from matplotlib.ticker import FuncFormatter, LogLocator
        ax.xaxis.set_major_locator(LogLocator(subs=(1.0, 2.0, 5.0)))
        ax.xaxis.set_major_formatter(FuncFormatter(lambda x, _: f"{x:g}"))
    ax.set_ylim(0, top)
    ax.set_xlabel("θ (log scale)")
    ax.set_ylabel("2[ℓ(θ̂) − ℓ(θ)]")
    groups = ", ".join(f"{g} (n = {n})" for g, n in zip(fit.groups, fit.sizes))
    ax.set_title(f"Profile likelihood of θ: {groups}", fontsize="medium")
    ax.legend(fontsize="small", loc="upper center", bbox_to_anchor=(0.5, -0.13), ncol=2,
              frameon=False)
    return ax
