"""pip install ./python (offline, with Debian's setuptools, wheel and pybind11-dev).

The extension is built by the project's CMake (FFF_BUILD_PYTHON) from the sources of
the checkout this folder belongs to, with the interpreter that runs this script, so
a virtual environment gets an extension for its own Python. FFF_SOURCE_DIR names
the checkout when this folder was copied elsewhere; FFF_CMAKE_ARGS adds arguments to
the configure step; FFF_BUILD_JOBS the build's parallelism (default 8).
"""

import os
import shlex
import shutil
import subprocess
import sys
import sysconfig

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = os.path.dirname(os.path.abspath(__file__))


def source_dir():
    root = os.environ.get("FFF_SOURCE_DIR") or os.path.dirname(HERE)
    if not os.path.isfile(os.path.join(root, "CMakeLists.txt")) or not os.path.isdir(os.path.join(root, "src")):
        sys.exit(f"fffreader: the project's sources are not at {root}; set FFF_SOURCE_DIR to the checkout")
    return root


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        root = source_dir()
        build = os.path.abspath(os.path.join(self.build_temp, "cmake"))
        os.makedirs(build, exist_ok=True)
        configure = [
            "cmake", "-S", root, "-B", build, "-DCMAKE_BUILD_TYPE=Release", "-DFFF_BUILD_PYTHON=ON",
            "-DFFF_BUILD_TESTS=OFF", "-DFFF_BUILD_TOOLS=ON", f"-DPython_EXECUTABLE={sys.executable}",
        ]
        if shutil.which("ninja"):
            configure += ["-G", "Ninja"]
        configure += shlex.split(os.environ.get("FFF_CMAKE_ARGS", ""))
        subprocess.check_call(configure)
        jobs = os.environ.get("FFF_BUILD_JOBS", "8")
        subprocess.check_call(["cmake", "--build", build, "--target", "_fffreader", "-j", jobs])
        suffix = sysconfig.get_config_var("EXT_SUFFIX")
        built = os.path.join(build, "python", "fffreader", "_fffreader" + suffix)
        target = self.get_ext_fullpath(ext.name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(built, target)


setup(
    name="fffreader",
    version="0.1.0",
    description="Folio flat files in Python: the fffreader module, fff's renderers, batches on Dask",
    packages=["fffreader"],
    package_data={"fffreader": ["py.typed", "*.pyi"]},
    ext_modules=[Extension("fffreader._fffreader", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    python_requires=">=3.9",
    extras_require={"dask": ["dask", "distributed"]},
    zip_safe=False,
)
