"""Builds quorvane._core: the library and the host core compiled into one
extension module, with the floating-point options that fix their bits.

The C++ sources are the repository's (../../src, ../../host, ../../include)
when the package is built from a checkout, and the copies under csrc/ when it
is built from a source distribution: `setup.py sdist` copies them in, so an
sdist builds on its own.

The options -ffp-contract=off -fno-fast-math (and SSE2 doubles on 32-bit x86),
the lists of the library's src/exact_floating_point.h that every build reads,
are passed as extra_compile_args, which distutils puts after CFLAGS on every
compile line: a user's -ffast-math, -Ofast or -ffp-contract=fast cannot undo
them, and the sources refuse to compile under __FAST_MATH__ in any case. The
link line gets the same treatment (see BuildExactExtension).
"""

import os
import platform
import re
import shutil
import struct
import sys
from glob import glob

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext
from setuptools.command.build_py import build_py
from setuptools.command.sdist import sdist

HERE = os.path.dirname(os.path.abspath(__file__))
BUNDLED = os.path.join(HERE, "csrc")
REPOSITORY = os.path.dirname(os.path.dirname(HERE))
# What the module compiles, relative to the root that holds it.
SOURCE_DIRS = {"include": ["*.h"], "src": ["*.cpp", "*.h"], "host": ["*.cpp", "*.h"]}


def _has_sources(root):
    return (os.path.isfile(os.path.join(root, "include", "quorvane.h")) and
            os.path.isfile(os.path.join(root, "src", "shape_estimator.cpp")) and
            os.path.isfile(os.path.join(root, "host", "shape_fit.h")))


def sources_root():
    """The directory holding include/, src/ and host/."""
    for root in (BUNDLED, REPOSITORY):
        if _has_sources(root):
            return root
    sys.exit("quorvane: the library's C++ sources are missing: install from the "
             "repository (pip install --no-build-isolation ./bindings/python) or "
             "from a source distribution made by `setup.py sdist`")


def library_version():
    """QUORVANE_VERSION_STRING of the header the module compiles."""
    with open(os.path.join(sources_root(), "include", "quorvane.h"), encoding="utf-8") as f:
        match = re.search(r'^#define QUORVANE_VERSION_STRING "([^"]+)"', f.read(), re.M)
    if not match:
        sys.exit("quorvane: quorvane.h defines no QUORVANE_VERSION_STRING")
    return match.group(1)


def _maintainer_file():
    for folder in (HERE, REPOSITORY):
        path = os.path.join(folder, "MAINTAINER")
        if os.path.isfile(path):
            return path
    return None


def release_owner():
    """The MAINTAINER file's fields (name, email, url), or {} without one."""
    path = _maintainer_file()
    fields = {}
    if path:
        with open(path, encoding="utf-8") as f:
            for line in f:
                key, sep, value = line.partition(":")
                if sep and not line.startswith("#"):
                    fields[key.strip()] = value.strip()
    return fields


def release_metadata():
    owner = release_owner()
    metadata = {}
    if owner.get("name"):
        metadata["maintainer"] = owner["name"]
    if owner.get("email"):
        metadata["maintainer_email"] = owner["email"]
    if owner.get("url"):
        metadata["project_urls"] = {"Homepage": owner["url"]}
    return metadata


def pybind11_include():
    try:
        import pybind11
    except ImportError:
        sys.exit("quorvane: building needs pybind11 (Debian: python3-pybind11 "
                 "pybind11-dev; pip: pybind11)")
    return pybind11.get_include()


def _is_32bit_x86():
    machine = platform.machine().lower()
    return struct.calcsize("P") == 4 and (machine in ("x86", "i386", "i486", "i586", "i686",
                                                       "x86_64", "amd64"))


def exact_fp_options(name):
    """The options QUORVANE_EXACT_FP_<name> of the library's
    exact_floating_point.h: the lists that fix the bits, which CMake and R's
    configure read too."""
    path = os.path.join(sources_root(), "src", "exact_floating_point.h")
    with open(path, encoding="utf-8") as f:
        match = re.search(rf'^#define QUORVANE_EXACT_FP_{name} "([^"]*)"$', f.read(), re.M)
    if not match:
        sys.exit(f"quorvane: {path} defines no QUORVANE_EXACT_FP_{name}")
    return match.group(1).split()


def _objects_inside_build(object_filenames):
    """The compiler's object_filenames for sources given as ../../src/x.cpp:
    distutils would put their objects outside the build folder, so each
    leading ../ becomes _up/ there."""
    def inside(source_filenames, strip_dir=0, output_dir=""):
        sources = [os.path.normpath(s).replace(os.pardir + os.sep, "_up" + os.sep)
                   for s in source_filenames]
        return object_filenames(sources, strip_dir=strip_dir, output_dir=output_dir)
    return inside


class BuildExactExtension(build_ext):
    """Adds the options that fix the bits for the compiler in use."""

    def build_extensions(self):
        if self.compiler.compiler_type == "msvc":
            compile_args = ["/std:c++17", "/EHsc"] + exact_fp_options("MSVC")
            link_args = []
        else:
            compile_args = ["-std=c++17", "-fvisibility=hidden", "-g0"] + exact_fp_options("GNU")
            if _is_32bit_x86():
                compile_args += exact_fp_options("GNU_X86_32")
            # A -ffast-math (or -Ofast, -funsafe-math-optimizations) in
            # CFLAGS reaches the link line too, where GCC would add
            # crtfastmath.o: its constructor sets flush-to-zero for the whole
            # process on import, and the estimator's downward search, which
            # runs theta down through the subnormals, would stop early. A
            # later -fno- switch, or a later -O for -Ofast, cancels that.
            link_args = ["-pthread", "-fno-fast-math", "-fno-unsafe-math-optimizations"]
            if any(a == "-Ofast" for a in self.compiler.linker_so):
                link_args.append("-O3")
            if sys.platform.startswith("linux") or "bsd" in sys.platform:
                # Only PyInit__core leaves the module: the library's two
                # functions cannot be bound to another copy in the process.
                link_args.append("-Wl,--version-script=" +
                                 os.path.join(HERE, "src", "_core.map"))
        self.compiler.object_filenames = _objects_inside_build(self.compiler.object_filenames)
        for ext in self.extensions:
            ext.extra_compile_args = list(ext.extra_compile_args or []) + compile_args
            ext.extra_link_args = list(ext.extra_link_args or []) + link_args
        super().build_extensions()


class BuildPyWithVersion(build_py):
    """Writes quorvane/_version.py, the library's version, into the build."""

    def run(self):
        super().run()
        # An editable install imports the package from this folder itself.
        folder = HERE if getattr(self, "editable_mode", False) else self.build_lib
        target = os.path.join(folder, "quorvane", "_version.py")
        with open(target, "w", encoding="utf-8") as f:
            f.write(f'"""The Quorvane library\'s version, written by setup.py."""\n\n'
                    f'__version__ = "{library_version()}"\n')


class SdistWithSources(sdist):
    """An sdist that carries the library's and the core's sources in csrc/,
    and, from a repository, the fixtures its tests read and the MAINTAINER
    file; LICENSE as a file of its own, whatever the checkout links."""

    def make_release_tree(self, base_dir, files):
        # The repository's sources (../../src/...) are listed as the
        # extension's; they go into csrc/ instead.
        files = [f for f in files if not os.path.normpath(f).startswith(os.pardir)]
        super().make_release_tree(base_dir, files)
        root = sources_root()
        for folder, patterns in SOURCE_DIRS.items():
            target = os.path.join(base_dir, "csrc", folder)
            os.makedirs(target, exist_ok=True)
            for pattern in patterns:
                for path in glob(os.path.join(root, folder, pattern)):
                    shutil.copy2(path, target)
        if _has_sources(REPOSITORY):
            for folder, pattern in (("tests/fixtures", "*.tsv"), ("examples", "*.tsv")):
                for path in glob(os.path.join(REPOSITORY, folder, pattern)):
                    os.makedirs(os.path.join(base_dir, folder), exist_ok=True)
                    shutil.copy2(path, os.path.join(base_dir, folder))
            if os.path.isfile(os.path.join(REPOSITORY, "MAINTAINER")):
                shutil.copy2(os.path.join(REPOSITORY, "MAINTAINER"), base_dir)
        license_copy = os.path.join(base_dir, "LICENSE")
        if os.path.isfile(os.path.join(HERE, "LICENSE")):
            if os.path.lexists(license_copy):
                os.remove(license_copy)
            shutil.copy2(os.path.realpath(os.path.join(HERE, "LICENSE")), license_copy)


def extension():
    # setuptools takes sources only as paths relative to this folder.
    root = os.path.relpath(sources_root(), HERE)
    sources = ["src/_core.cpp"]
    for folder in ("src", "host"):
        sources += sorted(glob(os.path.join(root, folder, "*.cpp")))
    return Extension(
        "quorvane._core",
        sources=[s.replace(os.sep, "/") for s in sources],
        include_dirs=[os.path.join(HERE, root, d) for d in ("include", "host", "src")] +
                     [pybind11_include()],
        language="c++",
    )


def _parallel_compile():
    """Compiles the module's sources in parallel where pybind11 can."""
    try:
        from pybind11.setup_helpers import ParallelCompile
    except ImportError:
        return
    ParallelCompile("QUORVANE_BUILD_JOBS", default=min(os.cpu_count() or 1, 8)).install()


_parallel_compile()
setup(
    version=library_version(),
    packages=["quorvane"],
    ext_modules=[extension()],
    cmdclass={"build_ext": BuildExactExtension, "build_py": BuildPyWithVersion,
              "sdist": SdistWithSources},
    **release_metadata(),
)
