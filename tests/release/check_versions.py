#!/usr/bin/env python3
"""Every place a release states its version says the header's.

  check_versions.py ROOT [--cmake-version FILE] [--wheel WHL] [--sdist TGZ]
                         [--r-tarball TGZ] [--python EXE] [--deb DEB ...]

The header's QUORVANE_VERSION_STRING (and its MAJOR.MINOR.PATCH) is the one
source. Read from the tree under ROOT: R's DESCRIPTION, CITATION.cff and the
first heading of NEWS.md (which R shows as the package's news). Read from
what a build made, when given: the CMake package's version file, the wheel's
and the sdist's metadata, the R tarball's DESCRIPTION, `quorvane.__version__`
as the Python EXE imports it, and each Debian package's Version.
"""
import argparse
import email.parser
import re
import subprocess
import sys
import tarfile
import zipfile

FAILURES = []


def check(name, found, expected):
    if found != expected:
        FAILURES.append(name)
        print(f"FAIL {name}: found {found!r}, expected {expected!r}", file=sys.stderr)


def field(text, pattern, name):
    match = re.search(pattern, text, re.M)
    return match.group(1) if match else f"<no {name}>"


def header_version(root):
    text = open(f"{root}/include/quorvane.h", encoding="utf-8").read()
    string = field(text, r'^#define QUORVANE_VERSION_STRING "([^"]+)"', "version string")
    parts = ".".join(field(text, rf"^#define QUORVANE_VERSION_{p} (\d+)", p)
                     for p in ("MAJOR", "MINOR", "PATCH"))
    check("quorvane.h: MAJOR.MINOR.PATCH", parts, string)
    return string


def metadata_version(text):
    return email.parser.Parser().parsestr(text).get("Version")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("root")
    ap.add_argument("--cmake-version")
    ap.add_argument("--wheel")
    ap.add_argument("--sdist")
    ap.add_argument("--r-tarball")
    ap.add_argument("--python")
    ap.add_argument("--deb", action="append", default=[])
    a = ap.parse_args()
    version = header_version(a.root)

    def read(path):
        return open(f"{a.root}/{path}", encoding="utf-8").read()

    check("R DESCRIPTION", field(read("bindings/r/DESCRIPTION"), r"^Version: *(\S+)", "Version"), version)
    check("CITATION.cff", field(read("CITATION.cff"), r"^version: *(\S+)", "version"), version)
    check("NEWS.md", field(read("NEWS.md"), r"\A# Quorvane (\S+)", "first heading"), version)
    if a.cmake_version:
        check("CMake package", field(open(a.cmake_version).read(), r'set\(PACKAGE_VERSION "([^"]+)"\)',
                                     "PACKAGE_VERSION"), version)
    if a.wheel:
        with zipfile.ZipFile(a.wheel) as z:
            name = next(n for n in z.namelist() if n.endswith(".dist-info/METADATA"))
            check("wheel METADATA", metadata_version(z.read(name).decode()), version)
    if a.sdist:
        with tarfile.open(a.sdist) as t:
            name = next(n for n in t.getnames() if n.count("/") == 1 and n.endswith("/PKG-INFO"))
            check("sdist PKG-INFO", metadata_version(t.extractfile(name).read().decode()), version)
    if a.r_tarball:
        with tarfile.open(a.r_tarball) as t:
            text = t.extractfile("Quorvane/DESCRIPTION").read().decode()
            check("R tarball DESCRIPTION", field(text, r"^Version: *(\S+)", "Version"), version)
    if a.python:
        found = subprocess.run([a.python, "-c", "import quorvane; print(quorvane.__version__)"],
                               capture_output=True, text=True).stdout.strip()
        check("quorvane.__version__", found, version)
    for deb in a.deb:
        found = subprocess.run(["dpkg-deb", "-f", deb, "Version"], capture_output=True,
                               text=True).stdout.strip()
        check(f"{deb.rsplit('/', 1)[-1]} Version", re.sub(r"-[^-]*$", "", found), version)

    if FAILURES:
        print(f"{len(FAILURES)} disagree with quorvane.h: {', '.join(FAILURES)}", file=sys.stderr)
        return 1
    print(f"every version stated is {version}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
