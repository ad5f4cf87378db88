"""What the command line's checker scripts share: running the program (under
an emulator such as Wine when one is given), recording each named case, and
the summary and exit status at the end.

    from cli_harness import check, run, finish, set_emulator

A case is a name and a condition: check(name, ok, detail) records a failure
and prints its detail; finish() prints the summary and returns the script's
exit status. Only the standard library is used.
"""
import math
import subprocess
import sys

FAILURES = []
# The emulator's command words, put before the program in every run.
PREFIX = []


def set_emulator(text):
    """An emulator as CTest passes it: command words joined by ';'."""
    PREFIX[:] = [w for w in text.split(";") if w]


def check(name, ok, detail=""):
    if not ok:
        FAILURES.append(name)
        print(f"FAIL {name}\n{detail}", file=sys.stderr)
    return bool(ok)


def run_process(exe, args, input=None, cwd=None, stdin=None, env=None, timeout=300):
    """The finished process, its output as bytes."""
    if input is not None and stdin is not None:
        raise ValueError("give input or stdin, not both")
    return subprocess.run(PREFIX + [exe] + list(args), input=input, stdin=stdin,
                          capture_output=True, cwd=cwd, env=env, timeout=timeout)


def run(exe, args, input=b"", cwd=None, stdin=None, env=None, timeout=300):
    """Exit status, standard output and standard error as text (standard
    error's CRLF, from Windows' console conventions under Wine, as LF)."""
    p = run_process(exe, args, None if stdin is not None else input, cwd, stdin, env, timeout)
    return (p.returncode, p.stdout.decode("utf-8", "replace"),
            p.stderr.decode("utf-8", "replace").replace("\r\n", "\n"))


def same_float(a, b):
    """Equal as doubles, NaN equal to NaN: the same bits for the values a
    shortest round-trip decimal can show."""
    return (math.isnan(a) and math.isnan(b)) or a == b


def finish(summary_of_passes="all cases passed"):
    if FAILURES:
        print(f"{len(FAILURES)} failed: {', '.join(FAILURES)}", file=sys.stderr)
        return 1
    print(summary_of_passes)
    return 0
