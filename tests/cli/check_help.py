#!/usr/bin/env python3
"""What quorvane says about itself, and where it finds its library.

  check_help.py QUORVANE --library PATH

Checks, each a named case:
  - no arguments: a short help with examples on standard error, exit 2;
  - --help of the program and of every command: exit 0, examples before
    the usage, the exit codes, and none of CLI11's type annotations
    (TEXT, UINT:UINT in [0 - 4096], REQUIRED) beside the options;
  - `quorvane help [COMMAND]` prints what `[COMMAND] --help` prints, and an
    unknown COMMAND is bad usage (exit 2);
  - --version: the version, the library loaded and the licence, exit 0; no
    library found is said on the library's line, still exit 0;
  - installed outside the system's paths with only the soname
    libQuorvane.so.1, beside the program or in ../lib, the library is found
    (Linux).
Only the standard library is used.
"""
import argparse
import os
import re
import shutil
import sys
import tempfile

from cli_harness import check, finish, run

COMMANDS = ("estimate", "score", "batch", "profile")
# What CLI11 writes beside an option by default: its value's type, its
# validator's range, its required marker.
ANNOTATION = re.compile(r"\b(TEXT|UINT|INT|FLOAT|REQUIRED)\b|in \[")


def help_cases(exe):
    code, out, err = run(exe, [])
    check("no arguments: short help on stderr, exit 2",
          code == 2 and out == "" and "Usage: quorvane COMMAND" in err and "Examples:" in err
          and "quorvane --help" in err, out + err)
    for command in ("",) + COMMANDS:
        args = [command] if command else []
        code, out, err = run(exe, args + ["--help"])
        name = f"{command or 'quorvane'} --help"
        check(f"{name}: exit 0, examples first, exit codes",
              code == 0 and err == "" and "Examples:" in out and "Usage:" in out
              and out.index("Examples:") < out.index("Usage:") and "2  bad usage" in out, out + err)
        options = out[out.index("Usage:"):out.rindex("Exit codes:")] if "Exit codes:" in out else out
        check(f"{name}: no type annotations", not ANNOTATION.search(options),
              "\n".join(l for l in options.splitlines() if ANNOTATION.search(l)))
        check(f"help {command}: the same as {name}", run(exe, ["help"] + args) == (code, out, err))
    code, out, err = run(exe, ["help", "nonsense"])
    check("help of an unknown command: exit 2", code == 2 and "unknown command 'nonsense'" in err, out + err)


def version_cases(exe, library):
    code, out, err = run(exe, ["--library", library, "--version"])
    lines = out.splitlines()
    check("--version: version, library, licence, exit 0",
          code == 0 and len(lines) == 4 and re.fullmatch(r"quorvane \d+\.\d+\.\d+", lines[0])
          and lines[1] == "library " + library and "MIT licence" in lines[2]
          and "NO WARRANTY" in lines[3], out + err)
    code, out, err = run(exe, ["--library", library + ".missing", "--version"])
    check("--version without a library: 'library not found', exit 0",
          code == 0 and out.splitlines()[1:2] == ["library not found"] and "MIT licence" in out
          and "cannot load the Quorvane library" in err, out + err)


def soname_cases(exe, library):
    """A prefix of its own (bin/quorvane, lib/libQuorvane.so.1), and the two
    side by side, with nothing on the system's search path."""
    soname = "libQuorvane.so.1"
    env = {k: v for k, v in os.environ.items() if k not in ("QUORVANE_LIBRARY", "LD_LIBRARY_PATH")}
    for layout, folder in (("../lib", "lib"), ("beside the program", "bin")):
        with tempfile.TemporaryDirectory() as prefix:
            os.makedirs(os.path.join(prefix, "bin"))
            os.makedirs(os.path.join(prefix, "lib"), exist_ok=True)
            program = os.path.join(prefix, "bin", "quorvane")
            shutil.copy2(exe, program)
            shutil.copy2(library, os.path.join(prefix, folder, soname))
            code, out, err = run(program, ["--version"], env=env)
            check(f"the soname alone, {layout}: found",
                  code == 0 and out.splitlines()[1:2] == ["library " + os.path.join(prefix, folder, soname)],
                  out + err)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("quorvane")
    ap.add_argument("--library", required=True)
    a = ap.parse_args()
    exe, library = os.path.abspath(a.quorvane), os.path.abspath(a.library)
    help_cases(exe)
    version_cases(exe, library)
    if sys.platform.startswith("linux"):
        soname_cases(exe, os.path.realpath(library))
    return finish()


if __name__ == "__main__":
    sys.exit(main())
