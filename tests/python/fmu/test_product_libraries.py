"""The FMU's product libraries against the development build's library, through the table
runner on two tables: the default design day (its inputs as the reference run recorded them,
fed open loop) and the design hours of the end-to-end tests.

- linux64 (zig, glibc 2.17) must agree with the system compiler's library to the last bit:
  both run the same operations and call the same libm at run time.
- win64 (MinGW-w64, run under Wine) must choose the same mode and operating point at every
  step, with every real output within 1e-12 relative: its C runtime's exp and log may differ
  in the last bit. How many values agree bit for bit is written to
  <build>/product-comparison.txt and printed."""

import csv
import os
import shutil
import subprocess

import numpy as np
import pytest

import fmpy_support as support
from conftest import REPO_ROOT
from quillmere_tools.run.engine import RunOptions, design_flow

STEP = 300.0
WINE = os.path.join(REPO_ROOT, "tests", "fmi", "run_under_wine.sh")
REFERENCE = os.path.join(REPO_ROOT, "tests", "python", "reference", "design_day.csv")
POINT_COLUMNS = ("SupplyAirMassFlow", "VentilationAir")  # the chosen point's flows: no libm in them
RELATIVE_TOLERANCE = 1e-12


def design_day_inputs():
    """The design day's inputs at every step, as the reference run handed them to the unit:
    the recorded outdoor and zone air and load, with the run's own fixed settings."""
    with open(REFERENCE, newline="") as stream:
        # Columns are named with their unit, "outdoor_temp [degC]": keep the name.
        recorded = [
            {key.split(" [")[0]: value for key, value in row.items()}
            for row in csv.DictReader(stream)
        ]
    options = RunOptions(fmu=None)
    dtype = [("time", np.float64)] + [(name, np.float64) for name in support.INPUTS]
    rows = [
        (
            float(r["time_s"]),
            float(r["outdoor_temp"]),
            float(r["zone_temp"]),
            float(r["outdoor_rh"]),
            float(r["zone_rh"]),
            float(r["SensibleLoad"]),
            0.0,
            design_flow(options),
            1.0,
            float(r["MinVentilationAir"]),
        )
        for r in recorded
    ]
    return np.array(rows, dtype=dtype)


TABLES = {
    "design day": design_day_inputs,
    "design hours": lambda: support.design_hours_inputs(step=STEP, hours=4.0)[:-1],
}


@pytest.fixture(scope="module")
def build():
    return support.build_dir()


def product_library(build, platform, name):
    path = os.path.join(build, platform, "fmi", name)
    if not os.path.isfile(path):
        pytest.skip(
            "%s was not built: configure %s with QUILLMERE_ZIG and QUILLMERE_WIN64 (run_tests.sh does)"
            % (path, build)
        )
    return path


def run_linux(build, table, out, library=None):
    env = dict(os.environ)
    env.pop("QUILLMERE_LIBRARY", None)
    if library:
        env["QUILLMERE_LIBRARY"] = library
    process = subprocess.run(
        [support.runner_in(build), REPO_ROOT, str(table), repr(STEP), str(out)],
        capture_output=True,
        text=True,
        timeout=120,
        env=env,
    )
    assert process.returncode == 0, process.stderr
    return read_outputs(out)


def windows_path(path):
    """The Wine drive Z: is the root of the file system."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def run_windows(build, table, out):
    runner = os.path.join(build, "win64", "tests", "fmi", "fmi_table_runner.exe")
    # The unit folder as a Windows master passes it: a file URI with the drive letter.
    location = "file:///Z:" + REPO_ROOT
    process = subprocess.run(
        [
            WINE,
            os.path.join(build, "wine-prefix"),
            runner,
            location,
            windows_path(table),
            repr(STEP),
            windows_path(out),
        ],
        capture_output=True,
        text=True,
        timeout=600,
    )
    assert process.returncode == 0, process.stderr
    return read_outputs(out)


def read_outputs(path):
    with open(path) as stream:
        lines = stream.read().splitlines()
    header = lines[0].split(",")
    assert header == ["time", *support.OUTPUTS]
    return np.array([[float(field) for field in line.split(",")] for line in lines[1:]])


def relative_difference(a, b):
    scale = np.maximum(np.abs(a), np.abs(b))
    with np.errstate(invalid="ignore", divide="ignore"):
        return np.where(scale == 0.0, 0.0, np.abs(a - b) / scale)


def record(build, line):
    print(line)
    with open(os.path.join(build, "product-comparison.txt"), "a") as stream:
        stream.write(line + "\n")


@pytest.mark.parametrize("table_name", sorted(TABLES))
def test_linux64_product_library_agrees_bit_for_bit(build, tmp_path, table_name):
    library = product_library(build, "linux64", "Quillmere.so")
    table = tmp_path / "inputs.csv"
    support.write_runner_table(TABLES[table_name](), table)
    development = run_linux(build, table, tmp_path / "development.csv")
    product = run_linux(build, table, tmp_path / "product.csv", library=library)
    assert development.shape == product.shape and len(development) > 0
    same = development[:, 1:].view(np.uint64) == product[:, 1:].view(np.uint64)
    record(
        build,
        "linux64 %s: %d steps, %d of %d output values bit-identical"
        % (table_name, len(product), same.sum(), same.size),
    )
    assert same.all(), "steps that differ: %s" % sorted(set(np.nonzero(~same)[0].tolist()))


@pytest.mark.parametrize("table_name", sorted(TABLES))
def test_win64_dll_under_wine_chooses_the_same_points(build, tmp_path, table_name):
    product_library(build, "win64", "Quillmere.dll")
    if shutil.which("wine64") is None and shutil.which("wine") is None:
        pytest.skip("Wine is not installed (Debian: apt-get install wine64)")
    table = tmp_path / "inputs.csv"
    support.write_runner_table(TABLES[table_name](), table)
    linux = run_linux(
        build,
        table,
        tmp_path / "linux.csv",
        library=product_library(build, "linux64", "Quillmere.so"),
    )
    windows = run_windows(build, table, tmp_path / "windows.csv")
    assert linux.shape == windows.shape and len(linux) > 0
    columns = ["time", *support.OUTPUTS]
    mode = columns.index("FMUmode")
    assert (linux[:, mode] == windows[:, mode]).all(), (
        "modes differ at steps %s" % np.nonzero(linux[:, mode] != windows[:, mode])[0].tolist()
    )
    for name in POINT_COLUMNS:
        at = columns.index(name)
        assert (linux[:, at].view(np.uint64) == windows[:, at].view(np.uint64)).all(), name
    same = linux[:, 1:].view(np.uint64) == windows[:, 1:].view(np.uint64)
    difference = relative_difference(linux[:, 1:], windows[:, 1:])
    worst = np.unravel_index(np.argmax(difference), difference.shape)
    where = (
        " (%s at step %d)" % (support.OUTPUTS[worst[1]], worst[0] + 1)
        if difference.max() > 0
        else ""
    )
    record(
        build,
        "win64 %s: %d steps, same mode and point at every step, %d of %d output values bit-identical,"
        " largest relative difference %.3g%s"
        % (table_name, len(linux), same.sum(), same.size, difference.max(), where),
    )
    assert difference.max() <= RELATIVE_TOLERANCE
