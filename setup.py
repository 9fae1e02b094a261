"""The build of the wheel's extension, belvane._belvane: the project's own
CMake build with the Python package alone switched on, run by setuptools'
build_ext. The version comes from project() in CMakeLists.txt, the one
place it is set.

    BELVANE_CMAKE_BUILD_DIR  the CMake build folder (default: under build_temp)
    BELVANE_CMAKE_ARGS       further arguments of the CMake configuration
    BELVANE_JOBS             parallel build jobs (default 4)
"""
import os
import pathlib
import re
import shlex
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

SOURCE_DIR = pathlib.Path(__file__).resolve().parent


def project_version():
    text = (SOURCE_DIR / "CMakeLists.txt").read_text()
    found = re.search(r"project\(belvane VERSION (\d+\.\d+\.\d+)", text)
    if not found:
        raise RuntimeError("CMakeLists.txt: no project(belvane VERSION x.y.z)")
    return found.group(1)


class CMakeBuild(build_ext):
    """Builds the extension target with CMake and copies the module where
    setuptools packs it."""

    def build_extension(self, ext):
        target = pathlib.Path(self.get_ext_fullpath(ext.name)).resolve()
        build_dir = pathlib.Path(os.environ.get("BELVANE_CMAKE_BUILD_DIR")
                                 or pathlib.Path(self.build_temp).resolve() / "cmake")
        configure = [
            "cmake", "-S", str(SOURCE_DIR), "-B", str(build_dir), "-DCMAKE_BUILD_TYPE=Release",
            f"-DPython3_EXECUTABLE={sys.executable}", "-DBELVANE_BUILD_PYTHON=ON",
            "-DBELVANE_BUILD_TESTS=OFF", "-DBELVANE_BUILD_TOOL=OFF", "-DBELVANE_BUILD_CALC=OFF",
            "-DBELVANE_BUILD_BENCH=OFF", "-DBELVANE_FUZZ=OFF",
            *shlex.split(os.environ.get("BELVANE_CMAKE_ARGS", ""))]
        subprocess.run(configure, check=True)
        subprocess.run(["cmake", "--build", str(build_dir), "--target", "belvane_python_module",
                        "-j", os.environ.get("BELVANE_JOBS", "4")], check=True)
        built = sorted((build_dir / "python" / "belvane").glob("_belvane*.so"))
        if len(built) != 1:
            raise RuntimeError(f"the CMake build made no single extension in {build_dir}/python/belvane "
                               "(is pybind11-dev installed? see the configuration's messages)")
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[0], target)


setup(version=project_version(),
      package_dir={"": "python"},
      packages=["belvane"],
      package_data={"belvane": ["*.pyi", "py.typed"]},
      include_package_data=False,
      ext_modules=[Extension("belvane._belvane", sources=[])],
      cmdclass={"build_ext": CMakeBuild})
