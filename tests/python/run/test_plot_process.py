"""The plots drawn by a process of their own: the same files, byte for byte, as drawn in the
run's own process; its failure is reported, and a run that ends first ends it."""

from pathlib import Path

import pytest

from quillmere_tools.run import engine, plot_process, plots


@pytest.fixture(scope="module")
def design_day(fmu_path):
    return engine.run(engine.RunOptions(fmu=Path(fmu_path)), show=lambda line: None)


def test_the_plotting_process_draws_what_the_run_s_own_process_draws(design_day, tmp_path):
    here, there = tmp_path / "here", tmp_path / "there"
    here.mkdir(), there.mkdir()
    drawn_here = plots.plot_run(design_day, here)
    with plot_process.PlotProcess() as plotter:
        plotter.draw(design_day, there)
        drawn_there = plotter.wait()
    assert [p.name for p in drawn_there] == [p.name for p in drawn_here] == [plots.DAYS_PLOT]
    assert (there / plots.DAYS_PLOT).read_bytes() == (here / plots.DAYS_PLOT).read_bytes()


def test_a_failure_to_plot_is_reported_and_an_unused_process_is_ended(design_day, tmp_path):
    with plot_process.PlotProcess() as plotter:
        plotter.draw(design_day, tmp_path / "no such folder")
        with pytest.raises(RuntimeError, match="the plots could not be drawn: FileNotFoundError"):
            plotter.wait()
    unused = plot_process.PlotProcess()
    process = unused._process
    unused.close()
    assert process.returncode is not None
