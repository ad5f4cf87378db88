#!/usr/bin/env python3
"""The CMake, R and Python builds compile the library with the same options
that fix its bits: the lists of ROOT/src/exact_floating_point.h.

  check_exact_fp_flags.py ROOT --compile-commands FILE [--x86-32]
                          [--r-work DIR] [--python EXE]

Each build is asked what it does, not what it means to do:
  CMake    compile_commands.json: the line of every object of src/ and host/;
  R        the package's configure, run in a copy of bindings/r under DIR
           against ROOT: the QUORVANE_FLAGS it writes into src/Makevars,
           which go last on every compile line;
  Python   `setup.py build_ext --dry-run` run by EXE: the compile lines it
           would run.
On every compile line, the options that change floating-point results (in
the order given) must end with the file's list for the target: GNU, and
GNU_X86_32 after it with --x86-32. A user's own options may come before
them, never after. R's QUORVANE_FLAGS must be that list exactly.
"""
import argparse
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

# Options that change what a double operation gives (or may give).
FP_OPTION = re.compile(r"^(-ffp-contract=.*|-f(no-)?fast-math|-f(no-)?unsafe-math-optimizations"
                       r"|-f(no-)?associative-math|-f(no-)?reciprocal-math|-ffloat-store"
                       r"|-fexcess-precision=.*|-m(no-)?sse.*|-mfpmath=.*|-m(no-)?stackrealign"
                       r"|-m(no-)?fma.*|-Ofast|[/-]fp:.*)$")
FAILURES = []


def fail(build, message):
    FAILURES.append(build)
    print(f"FAIL {build}: {message}", file=sys.stderr)


def listed(root, name):
    path = os.path.join(root, "src", "exact_floating_point.h")
    with open(path, encoding="utf-8") as f:
        match = re.search(rf'^#define QUORVANE_EXACT_FP_{name} "([^"]*)"$', f.read(), re.M)
    if not match:
        sys.exit(f"{path} defines no QUORVANE_EXACT_FP_{name}")
    return match.group(1).split()


def fp_options(arguments):
    return [a for a in arguments if FP_OPTION.match(a)]


def check_lines(build, lines, expected):
    """lines: (source, arguments) pairs. Every line's floating-point options
    end with the expected list."""
    if not lines:
        fail(build, "no compile line of the library's sources found")
        return
    for source, arguments in lines:
        found = fp_options(arguments)
        if len(found) < len(expected) or found[len(found) - len(expected):] != expected:
            fail(build, f"{source} is compiled with {' '.join(found) or 'no floating-point options'}, "
                        f"not ending with {' '.join(expected)}")
            return
    print(f"{build}: {len(lines)} compile lines end with {' '.join(expected)}")


def library_source(root, path):
    path = os.path.realpath(path)
    return any(os.path.dirname(path) == os.path.realpath(os.path.join(root, d))
               for d in ("src", "host")) and path.endswith(".cpp")


def cmake_lines(root, compile_commands):
    with open(compile_commands, encoding="utf-8") as f:
        entries = json.load(f)
    lines = []
    for e in entries:
        source = os.path.join(e["directory"], e["file"])
        if library_source(root, source):
            arguments = e["arguments"] if "arguments" in e else shlex.split(e["command"])
            lines.append((os.path.relpath(os.path.realpath(source), os.path.realpath(root)), arguments))
    return lines


def r_flags(root, work):
    """The QUORVANE_FLAGS that the package's configure writes, run in a copy."""
    copy = os.path.join(work, "r")
    shutil.rmtree(copy, ignore_errors=True)
    shutil.copytree(os.path.join(root, "bindings", "r"), copy, symlinks=True,
                    ignore=shutil.ignore_patterns("*.o", "*.so", "Makevars"))
    env = dict(os.environ, QUORVANE_SOURCE_DIR=os.path.abspath(root))
    run = subprocess.run(["sh", "configure"], cwd=copy, env=env, capture_output=True, text=True)
    if run.returncode != 0:
        fail("R", f"configure failed:\n{run.stdout}{run.stderr}")
        return None
    with open(os.path.join(copy, "src", "Makevars"), encoding="utf-8") as f:
        match = re.search(r"^QUORVANE_FLAGS = (.*)$", f.read(), re.M)
    if not match:
        fail("R", "configure wrote no QUORVANE_FLAGS into src/Makevars")
        return None
    return match.group(1).split()


def python_lines(root, python):
    package = os.path.join(root, "bindings", "python")
    with tempfile.TemporaryDirectory() as scratch:
        run = subprocess.run([python, "setup.py", "build_ext", "--dry-run", "--force",
                              "-b", os.path.join(scratch, "lib"), "-t", os.path.join(scratch, "tmp")],
                             cwd=package, capture_output=True, text=True)
    if run.returncode != 0:
        fail("Python", f"setup.py build_ext --dry-run failed:\n{run.stdout}{run.stderr}")
        return []
    lines = []
    for line in run.stdout.splitlines() + run.stderr.splitlines():
        arguments = shlex.split(line) if " -c " in line else []
        sources = [a for a in arguments if a.endswith(".cpp")]
        if sources and library_source(root, os.path.join(package, sources[0])):
            lines.append((os.path.relpath(os.path.realpath(os.path.join(package, sources[0])),
                                          os.path.realpath(root)), arguments))
    return lines


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("root")
    ap.add_argument("--compile-commands", required=True)
    ap.add_argument("--x86-32", action="store_true", help="the CMake build targets 32-bit x86")
    ap.add_argument("--r-work", help="run R's configure in a copy under this folder")
    ap.add_argument("--python", help="the interpreter that runs setup.py")
    args = ap.parse_args()

    expected = listed(args.root, "GNU") + (listed(args.root, "GNU_X86_32") if args.x86_32 else [])
    check_lines("CMake", cmake_lines(args.root, args.compile_commands), expected)
    if args.r_work:
        found = r_flags(args.root, args.r_work)
        if found is not None:
            if fp_options(found) != expected:
                fail("R", f"configure's QUORVANE_FLAGS are {' '.join(found)}, not {' '.join(expected)}")
            else:
                print(f"R: configure's QUORVANE_FLAGS carry {' '.join(expected)}")
    if args.python:
        check_lines("Python", python_lines(args.root, args.python), expected)
    if FAILURES:
        sys.exit(f"the builds disagree on the floating-point options: {', '.join(FAILURES)}")


if __name__ == "__main__":
    main()
