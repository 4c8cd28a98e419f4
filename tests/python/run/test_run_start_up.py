"""What a run does before its first step, once: the weather is read once and the configuration
checked once, and only the libraries the run uses are imported (pvlib and pandas for TMY3 and
EPW files; matplotlib only in the process that draws the plots; Dask for sweeps)."""

import subprocess
import sys
import textwrap

import pytest

HEAVY = ("pvlib", "pandas", "matplotlib", "dask", "distributed", "scipy")

COUNTING_RUN = textwrap.dedent(
    """
    import sys
    from quillmere_tools.run import command, weather
    from quillmere_tools.unit import config_check
    calls = {"weather": 0, "configuration": 0}
    def counted(function, key):
        def wrapper(*args, **kwargs):
            calls[key] += 1
            return function(*args, **kwargs)
        return wrapper
    weather.load = counted(weather.load, "weather")
    config_check.check_config = counted(config_check.check_config, "configuration")
    code = command.main(sys.argv[1:])
    heavy = [m for m in %r if m in sys.modules]
    print("CALLS", calls["weather"], calls["configuration"], "IMPORTED", " ".join(heavy) or "-", file=sys.stderr)
    sys.exit(code)
"""
    % (HEAVY,)
)


def counted_run(fmu_path, out, *args):
    done = subprocess.run(
        [
            sys.executable,
            "-c",
            COUNTING_RUN,
            "--fmu",
            str(fmu_path),
            "--out",
            str(out),
            "--no-progress",
            *args,
        ],
        capture_output=True,
        text=True,
        timeout=300,
    )
    assert done.returncode == 0, done.stderr
    line = [text for text in done.stderr.splitlines() if text.startswith("CALLS ")][-1].split()
    return (int(line[1]), int(line[2])), set(line[4:]) - {"-"}


@pytest.mark.parametrize(
    "args,imported",
    [
        (["--no-plots"], set()),
        ([], set()),  # the plots are drawn by a process of their own (plot_process.py)
        (
            ["--weather", "greensboro", "--period", "07-01", "--no-plots"],
            {"pvlib", "pandas", "scipy"},
        ),
    ],
    ids=["design day without plots", "design day with plots", "a TMY3 day"],
)
def test_inputs_are_read_and_checked_once_and_only_what_is_used_is_imported(
    fmu_path, tmp_path, args, imported
):
    calls, heavy = counted_run(fmu_path, tmp_path / "out", *args)
    assert calls == (1, 1)
    assert heavy == imported
