"""The unit in the same Python process as NumPy and matplotlib, as a user's script has them: the
library loads next to their native modules, runs, and gives the same outputs to the last bit
as the table runner does alone (nothing the other libraries set up, such as the
floating-point environment, changes a result), and matplotlib still plots afterwards."""

import json
import os
import subprocess
import sys

import pytest
from fmpy import extract

import fmpy_support as support

HERE = os.path.dirname(
    os.path.dirname(os.path.abspath(__file__))
)  # tests/python, where fmpy_support is
STEP = 300.0

# Plots with the Agg backend, runs the unit through simulate_fmu on the table in argv[3] (a
# .npy file), plots its outputs, and prints one JSON line: the outputs of every step, the
# native libraries mapped while the unit was loaded, and the two images.
SCRIPT = r"""
import json, sys
import numpy as np
import matplotlib
matplotlib.use("Agg")
import matplotlib.pyplot as plt
import fmpy_support as support
from fmpy import simulate_fmu

fmu, table, out = sys.argv[1], np.load(sys.argv[3]), sys.argv[4]
hours = np.linspace(0.0, 4.0, 49)
figure, axes = plt.subplots()
axes.plot(hours, np.sin(hours))
figure.savefig(out + "/before.png")
plt.close(figure)

mapped = []
def note_libraries(time, recorder):
    if not mapped:
        with open("/proc/self/maps") as maps:
            mapped.extend(sorted({line.split()[-1] for line in maps if ".so" in line}))
    return True

with support.console():
    result = simulate_fmu(fmu, start_time=0.0, stop_time=float(table["time"][-1]), output_interval=300.0,
                          input=table, output=list(support.OUTPUTS), step_finished=note_libraries)

figure, axes = plt.subplots()
axes.step(result["time"] / 3600.0, result["FMUmode"], where="post")
axes.plot(result["time"] / 3600.0, -result["QSensible"] / 1000.0)
figure.savefig(out + "/after.png")
plt.close(figure)
print(json.dumps({"rows": [[float(row[name]) for name in result.dtype.names] for row in result],
                  "names": list(result.dtype.names), "mapped": mapped}))
"""


@pytest.fixture(scope="module")
def run(tmp_path_factory):
    import numpy as np

    build = support.build_dir()
    folder = tmp_path_factory.mktemp("same-process")
    inputs = support.design_hours_inputs(step=STEP, hours=2.0)
    np.save(folder / "inputs.npy", inputs)
    script = folder / "same_process.py"
    script.write_text(SCRIPT)
    process = subprocess.run(
        [
            sys.executable,
            str(script),
            support.fmu_in(build),
            HERE,
            str(folder / "inputs.npy"),
            str(folder),
        ],
        capture_output=True,
        text=True,
        timeout=120,
        env=dict(os.environ, PYTHONPATH=HERE),
    )  # the script imports fmpy_support from here
    assert process.returncode == 0, process.stderr
    outcome = json.loads(process.stdout.splitlines()[-1])

    unit = extract(support.fmu_in(build), unzipdir=str(folder / "unit"))
    support.write_runner_table(inputs[:-1], folder / "runner_inputs.csv")
    _, runner_rows, runner = support.run_table_runner(
        support.runner_in(build),
        unit,
        folder / "runner_inputs.csv",
        STEP,
        folder / "runner_outputs.csv",
    )
    assert runner.returncode == 0, runner.stderr
    return folder, outcome, runner_rows


def test_the_unit_is_loaded_next_to_numpy_and_matplotlib(run):
    _, outcome, _ = run
    names = [os.path.basename(path) for path in outcome["mapped"]]
    assert "Quillmere.so" in names
    assert any(name.startswith("_multiarray_umath") for name in names), names
    assert any(name.startswith("_path") or name.startswith("ft2font") for name in names), names


def test_outputs_in_that_process_are_the_runners_to_the_last_bit(run):
    _, outcome, runner_rows = run
    assert outcome["names"] == ["time"] + list(support.OUTPUTS)
    sampled = outcome["rows"][1:]  # row 0 is FMPy's sample before the first step
    assert len(sampled) == len(runner_rows)
    for k, (mine, theirs) in enumerate(zip(sampled, runner_rows)):
        assert [support.bits(v) for v in mine] == [support.bits(v) for v in theirs], k
    mode = outcome["names"].index("FMUmode")
    assert {row[mode] for row in sampled} - {-1.0}, "the unit chose no operating point"


def test_matplotlib_plots_before_and_after_the_unit_ran(run):
    folder, _, _ = run
    for name in ("before.png", "after.png"):
        with open(folder / name, "rb") as stream:
            png = stream.read()
        assert png.startswith(b"\x89PNG\r\n\x1a\n") and len(png) > 5000, name
