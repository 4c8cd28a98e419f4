"""simulate_fmu of FMPy against fmi_table_runner: two masters, one library, one input table,
the same outputs to the last bit.

How the two are aligned (FMPy 0.3.25, fmpy.simulation.simulateCS for FMI 1.0):
- FMPy steps from t_k = start + k * output_interval to t_(k+1), and before each step sets the
  inputs interpolated at t_k. With a table row at every communication point, its linear
  interpolation at t_k weighs row k by exactly 1 and row k - 1 by exactly 0 (row 0 is held as
  it is), so every input reaches the unit as written in row k; the runner sets row k's values
  before its step from t_k as well. No row repeats a time, so FMPy sees no input events and
  keeps the fixed step.
- FMPy samples the outputs once before the first step (result row 0: what the calloc'ed
  variables hold, zeros) and then after each step at t_(k+1) (result row k + 1). The runner
  prints one line per step, stamped with the communication point after the step. So result
  rows 1..N match runner lines 0..N-1.
- FMPy stops when it reaches stop_time and takes no step from there: the table's last row, at
  the stop time, drives no step, and the runner is given the rows before it.
"""

import pytest
from fmpy import extract, simulate_fmu

import fmpy_support as support

STEP = 300.0


@pytest.fixture(scope="module")
def build():
    return support.build_dir()


@pytest.fixture(scope="module")
def inputs():
    return support.design_hours_inputs(step=STEP, hours=4.0)


@pytest.fixture(scope="module")
def fmpy_result(build, inputs):
    with support.console() as text:
        result = simulate_fmu(
            support.fmu_in(build),
            start_time=0.0,
            stop_time=float(inputs["time"][-1]),
            output_interval=STEP,
            input=inputs,
            output=list(support.OUTPUTS),
            validate=True,
        )
    return result, text[0]


@pytest.fixture(scope="module")
def runner_result(build, inputs, tmp_path_factory):
    folder = tmp_path_factory.mktemp("runner")
    unit = extract(support.fmu_in(build), unzipdir=str(folder / "unit"))
    table = folder / "inputs.csv"
    support.write_runner_table(inputs[:-1], table)
    header, rows, process = support.run_table_runner(
        support.runner_in(build), unit, table, STEP, folder / "outputs.csv"
    )
    assert process.returncode == 0, process.stderr
    return header, rows, process


def test_both_masters_read_the_configuration(fmpy_result, runner_result):
    _, fmpy_console = fmpy_result
    _, _, process = runner_result
    assert support.OPEN_FAILED not in fmpy_console
    assert fmpy_console.startswith("fmiInstantiateSlave: fmuLocation= file:///")
    assert support.OPEN_FAILED not in process.stderr
    assert process.stdout == ""


def test_fmpy_samples_before_the_first_step_and_after_every_step(fmpy_result, inputs):
    result, _ = fmpy_result
    assert list(result.dtype.names) == ["time"] + list(support.OUTPUTS)
    assert len(result) == len(inputs)
    assert [float(t) for t in result["time"]] == [float(t) for t in inputs["time"]]
    # Nothing has been stepped yet: the outputs are as FMPy's calloc left them.
    assert all(float(result[0][name]) == 0.0 for name in support.OUTPUTS)


def test_simulate_fmu_gives_the_runner_outputs_to_the_last_bit(fmpy_result, runner_result, inputs):
    result, _ = fmpy_result
    header, rows, _ = runner_result
    assert header == ["time"] + list(support.OUTPUTS)
    assert len(rows) == len(inputs) - 1
    for k, row in enumerate(rows):
        sampled = result[k + 1]
        assert row[0] == float(sampled["time"]) == float(inputs["time"][k]) + STEP, k
        for name, value in zip(support.OUTPUTS, row[1:]):
            assert support.same_double(value, float(sampled[name])), (
                "step %d from t = %g: %s is %r from the runner, %r from FMPy"
                % (k, inputs["time"][k], name, value, float(sampled[name]))
            )


def test_the_full_model_runs_in_several_modes_and_meets_light_loads(runner_result, inputs):
    # The comparison above means something only if the unit did work: the full model chose
    # operating points in several modes (from the mild morning to the hot afternoon) and met
    # the light loads of the table.
    _, rows, _ = runner_result
    column = {name: i + 1 for i, name in enumerate(support.OUTPUTS)}
    modes = {row[column["FMUmode"]] for row in rows}
    assert len(modes - {-1.0}) >= 3, modes
    assert all(m == int(m) for m in modes)
    for k, row in enumerate(rows):
        load = float(inputs["SensibleLoad"][k])
        if -30000.0 < load < 0.0:
            assert row[column["QSensible"]] <= load, (k, load, row)
            assert row[column["VentilationAir"]] > 0.5, (k, row)
            assert row[column["ElectricalPowerUse"]] > 0.0, (k, row)
        # The full model reports no latent heat.
        assert row[column["QLatent"]] == 0.0, (k, row)
