"""The optional libraries the tests use, each None where it is not installed,
so that a test can skip with its reason instead of failing to import.

Each is imported when a test module first asks for it by name (`from
.optional_modules import np`), so a module that needs numpy alone does not
pay for importing statsmodels."""
import importlib

_MODULES = {"np": "numpy", "pd": "pandas", "sm": "statsmodels.api", "sparse": "scipy.sparse"}


def __getattr__(name):
    if name not in _MODULES:
        raise AttributeError(name)
    try:
        module = importlib.import_module(_MODULES[name])
    except ImportError:
        module = None
    globals()[name] = module
    return module
