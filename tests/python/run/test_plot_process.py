"""The plots drawn by processes of their own: the same files, byte for byte, as drawn in the
run's own process, shared out among the processes; a failure is reported, and a run that ends
first ends them."""

from pathlib import Path

import pytest

from quillmere_tools.run import engine, plot_process, plots


@pytest.fixture(scope="module")
def design_day(fmu_path):
    return engine.run(engine.RunOptions(fmu=Path(fmu_path)), show=lambda line: None)


@pytest.fixture(scope="module")
def month(fmu_path):
    """Long enough for three plots (the weeks, the carpets and the months)."""
    return engine.run(
        engine.RunOptions(
            fmu=Path(fmu_path), weather="greensboro", period="06-01..08-31", step_s=3600.0
        ),
        show=lambda line: None,
    )


@pytest.mark.parametrize("run", ["design_day", "month"])
def test_the_plotting_processes_draw_what_the_run_s_own_process_draws(run, request, tmp_path):
    result = request.getfixturevalue(run)
    here, there = tmp_path / "here", tmp_path / "there"
    here.mkdir(), there.mkdir()
    drawn_here = plots.plot_run(result, here)
    with plot_process.PlotProcess() as plotter:
        plotter.draw(result, there)
        drawn_there = plotter.wait()
    names = [p.name for p in drawn_here]
    assert [p.name for p in drawn_there] == names == plots.plots_for(result.summary.hours / 24.0)
    assert len(names) == {"design_day": 1, "month": 3}[run]
    for name in names:
        assert (there / name).read_bytes() == (here / name).read_bytes(), name


def test_a_failure_to_plot_is_reported_and_an_unused_process_is_ended(design_day, tmp_path):
    with plot_process.PlotProcess() as plotter:
        plotter.draw(design_day, tmp_path / "no such folder")
        with pytest.raises(RuntimeError, match="the plots could not be drawn: FileNotFoundError"):
            plotter.wait()
    unused = plot_process.PlotProcess()
    processes = list(unused._processes)
    unused.close()
    assert len(processes) == plot_process.PROCESSES and all(
        p.returncode is not None for p in processes
    )
