"""Finding and loading the Quorvane shared library with ctypes.

The library is looked for, in this order:

1. the file named by the environment variable ``QUORVANE_LIBRARY``
   (if it is set, nothing else is tried, so a wrong path is an error and
   never silently replaced by another copy);
2. beside the package: in the ``quorvane`` package directory, then in the
   directory that holds it;
3. the system's search path (``ctypes.util.find_library`` and the dynamic
   loader's own search: ``LD_LIBRARY_PATH``, ``PATH`` on Windows, ...).

The file is ``libQuorvane.so`` on Linux and other ELF systems,
``libQuorvane.dylib`` on macOS and ``Quorvane.dll`` on Windows. Both
functions use the platform's default C calling convention, so ``ctypes.CDLL``
is right everywhere, 32-bit Windows included.
"""

import ctypes
import ctypes.util
import os
import sys
import threading

_lock = threading.Lock()
_library = None


def _file_names():
    if sys.platform.startswith("win") or sys.platform == "cygwin":
        return ["Quorvane.dll"]
    if sys.platform == "darwin":
        return ["libQuorvane.dylib", "libQuorvane.1.dylib"]
    return ["libQuorvane.so", "libQuorvane.so.1"]


def _declare(lib):
    """Gives both functions their exact C prototypes."""
    i32, dbl = ctypes.c_int32, ctypes.c_double
    p_i32, p_dbl = ctypes.POINTER(i32), ctypes.POINTER(dbl)
    lib.erste_Abl_func.argtypes = [p_dbl, p_i32, dbl, dbl, dbl, dbl,
                                   i32, i32, i32, i32]
    lib.erste_Abl_func.restype = None
    lib.newton_Shape.argtypes = [p_i32, p_dbl, p_dbl, p_dbl,
                                 p_i32, p_i32, p_i32, p_dbl]
    lib.newton_Shape.restype = None
    return lib


def _open(path):
    lib = ctypes.CDLL(path)
    for name in ("erste_Abl_func", "newton_Shape"):
        if not hasattr(lib, name):
            raise OSError(f"{path} is not the Quorvane library: it does not "
                          f"export {name}")
    return _declare(lib)


def find_and_load():
    """Loads the library by the search order above; OSError if it is absent."""
    explicit = os.environ.get("QUORVANE_LIBRARY")
    if explicit:
        try:
            return _open(explicit)
        except OSError as e:
            raise OSError(f"QUORVANE_LIBRARY={explicit!r} could not be "
                          f"loaded as the Quorvane library: {e}") from None

    package_dir = os.path.dirname(os.path.abspath(__file__))
    tried = []
    for directory in (package_dir, os.path.dirname(package_dir)):
        for name in _file_names():
            path = os.path.join(directory, name)
            if os.path.exists(path):
                return _open(path)
            tried.append(path)

    candidates = [ctypes.util.find_library("Quorvane")] + _file_names()
    for name in candidates:
        if not name:
            continue
        try:
            return _open(name)
        except OSError:
            tried.append(name)
    raise OSError("the Quorvane library was not found; set QUORVANE_LIBRARY "
                  "to its path, or put it beside the package. Tried: "
                  + ", ".join(tried))


def library():
    """The loaded library, loaded on first use (so importing never fails)."""
    global _library
    if _library is None:
        with _lock:
            if _library is None:
                _library = find_and_load()
    return _library
