"""Builds ovelo's extension module from the engine's sources (see pyproject.toml)."""
from glob import glob

from pybind11.setup_helpers import Pybind11Extension
from setuptools import setup

# The engine, our host layer and the gateway's operators, as the CMake build compiles them; the
# generated table of skip logarithms is CMake's, and without it the same values are computed.
sources = sorted(
    [f for d in ("engine", "representation", "operators", "params", "report") for f in glob(d + "/*.cpp")]
    + glob("host/*.cpp") + glob("gateway/*.cpp") + glob("reservoir/*.cpp")
) + ["python/core.cpp"]

setup(
    # Beside the CMake build folder, not in it.
    options={"build": {"build_base": "build-python"}, "egg_info": {"egg_base": "build-python"}},
    ext_modules=[
        Pybind11Extension(
            "ovelo._core",
            sources,
            include_dirs=["."],
            define_macros=[("OVELO_HOST_LAYER", None)],
            cxx_std=17,
            # engine/rounded_math.cpp's double-double arithmetic needs products and sums kept apart.
            extra_compile_args=["-O2", "-ffp-contract=off"],
        )
    ],
)
