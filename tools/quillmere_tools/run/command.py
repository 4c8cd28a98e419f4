"""quillmere-run: a co-simulation of the unit with a lumped zone, on any weather and period.

Writes into the output folder: steps.csv (every step, headers with units), summary.csv and
summary.md, unit_console.txt, the plots (days.png for runs up to a month, weeks.png beyond;
carpets.png from two weeks, monthly_energy.png from two months) and report.html, one page
with all of it. Prints the summary.
The files are written aside and moved in together at the end: a run that is stopped or cannot
write (a full disk) leaves the folder as it was; an earlier run's files that this run does not
write are removed; other files in the folder are left alone.

Exit codes: 0 done; 1 ran, but the unit reported errors on its console, could not provide
cooling in some steps (one line says why), or the run broke off; 2 bad input, or an output
folder that cannot take the results (one line naming the file and line; nothing is written).
"""

from __future__ import annotations

import argparse
import contextlib
import os
import signal
import sys
from pathlib import Path
from typing import Callable, Optional

from quillmere_tools import cli_options
from quillmere_tools import extras
from quillmere_tools import interrupts
from quillmere_tools.run import engine
from quillmere_tools.run import plot_process
from quillmere_tools.unit import console as unit_console
from quillmere_tools.run import zone as run_zone
from quillmere_tools.run import period as run_period
from quillmere_tools.run import weather as run_weather
from quillmere_tools.run import weather_catalogue
from quillmere_tools.run import output_folder
from quillmere_tools.run import out_lock
from quillmere_tools.input_error import InputError

PROGRAM = "quillmere-run"
# The run options as the command line names them.
FLAGS = {
    "step_s": "--step",
    "period": "--period",
    "design_flow_kg_s": "--design-flow",
    "min_outdoor_air_kg_s": "--min-outdoor-air",
}


def build_parser() -> argparse.ArgumentParser:
    parser = cli_options.command_parser(
        PROGRAM,
        __doc__,
        "\n\n".join(
            p.strip()
            for p in (
                "Output:\n" + __doc__.split("\n\n", 1)[1],
                "Weather:\n" + run_weather.__doc__,
                "Period:\n" + run_period.__doc__,
            )
        ),
    )
    unit = cli_options.unit_group(parser)
    cli_options.add_fmu(unit)
    cli_options.add_config(unit)
    cli_options.add_checker(unit, "the run warns that the configuration went unchecked")
    cli_options.add_design_flow(
        unit, default_text="the --unit-flow, else 7, the default unit's rated flow"
    )
    cli_options.add_unit_flow(unit)
    cli_options.add_min_outdoor_air(unit, 0.5)
    unit.add_argument(
        "--compressor-modes",
        help="comma-separated modes with a compressor, for the starts "
        "per day (default: modes whose name says 'compress')",
    )
    parser.add_argument(
        "--weather",
        default="builtin",
        help="a weather name (%s; 'list' describes them: kind, source, period), or a TMY3 / "
        "EPW / CSV file (default: %%(default)s)" % ", ".join(weather_catalogue.NAMES),
    )
    parser.add_argument(
        "--period",
        help="year, a month (jul or 7), MM-DD or MM-DD..MM-DD (default: all the weather covers)",
    )
    parser.add_argument(
        "--step",
        type=float,
        default=300.0,
        help="communication step, s: 60 ... 3600, dividing the hour (default: %(default)g)",
    )
    cli_options.add_zone_options(parser, run_zone.ZoneOptions())
    output = cli_options.output_group(parser)
    cli_options.add_out_folder(output, "quillmere-out", from_variable=True)
    cli_options.add_no_plots(output)
    cli_options.add_no_progress(output)
    return parser


def options_from(args: argparse.Namespace) -> engine.RunOptions:
    compressor = None
    if args.compressor_modes:
        try:
            compressor = tuple(int(m) for m in args.compressor_modes.split(","))
        except ValueError:
            raise InputError(
                "--compressor-modes %s: give mode numbers, e.g. 2,3" % args.compressor_modes
            ) from None
    zone = run_zone.ZoneOptions(
        setpoint_c=args.setpoint,
        sensible_gain_w=args.sensible_gain,
        latent_gain_w=args.latent_gain,
        unoccupied_gain_fraction=args.unoccupied_fraction,
        weekends_occupied=args.weekends_occupied,
        heating=not args.no_heating,
        heating_setpoint_c=args.heating_setpoint,
        heating_setback_c=args.heating_setback,
        ventilate_always=args.ventilate_always,
    )
    given = lambda p: Path(p).absolute() if p else None
    weather_source = (
        args.weather
        if args.weather in run_weather.NAMED_SOURCES
        else str(Path(args.weather).absolute())
    )
    return engine.RunOptions(
        fmu=given(args.fmu),
        weather=weather_source,
        period=args.period,
        step_s=args.step,
        config=given(args.config),
        design_flow_kg_s=args.design_flow,
        unit_flow_kg_s=args.unit_flow,
        min_outdoor_air_kg_s=args.min_outdoor_air,
        zone=zone,
        checker=given(args.checker),
        compressor_modes=compressor,
    )


def _check_out(out: Path) -> None:
    if out.exists() and not out.is_dir():
        raise InputError("%s: --out names an existing file; give a folder" % out)
    parent = next((p for p in [out] + list(out.parents) if p.exists()), None)
    if parent is not None and not os.access(parent, os.W_OK):
        raise InputError("%s: cannot write there (no permission in %s)" % (out, parent))


def _left_in(out: Path) -> str:
    if output_folder.left_incomplete(out):
        return "%s is marked incomplete (%s): run again" % (out, output_folder.INCOMPLETE_MARKER)
    return "the files in %s are as they were" % out


def _refusal(error: InputError) -> str:
    """The one line of a refusal, an option named by its flag."""
    if isinstance(error, engine.OptionError) and error.option in FLAGS:
        return "%s: %s" % (PROGRAM, error.worded(FLAGS[error.option]))
    return "%s: %s" % (PROGRAM, error)


def _on_a_terminal() -> bool:
    """The progress bar is drawn only on a terminal: in a log it would be carriage returns."""
    return sys.stderr.isatty()


class _Stage:
    """Where the run is, for the one line of a signal: what it was doing and what is kept."""

    def __init__(self) -> None:
        self.doing = " while checking the inputs"
        self.kept: Callable[[], str] = lambda: "nothing written"
        self.writing = False

    def line(self, number: int) -> str:
        """Ctrl-C "interrupted ...", another signal "stopped by SIGTERM ..."; while the results are
        written, "stopped while writing the results; ..." whichever it was."""
        if self.writing:
            return "%s: stopped while writing the results; %s" % (PROGRAM, self.kept())
        verb = (
            "interrupted" if number == signal.SIGINT else "stopped by %s" % interrupts.name(number)
        )
        return "%s: %s%s; %s" % (PROGRAM, verb, self.doing, self.kept())


def _say(line: str) -> None:
    """A line on standard error, which may be gone (a terminal hung up)."""
    with contextlib.suppress(OSError, ValueError):
        print(line, file=sys.stderr, flush=True)


def main(argv: Optional[list] = None) -> int:
    """The command. SIGINT, SIGTERM and SIGHUP end it wherever it is, with one line saying what
    is kept, the temporary folders removed, the lock released; exit code 130, 143 or 129."""
    args = build_parser().parse_args(argv)
    if args.weather == "list":
        print(weather_catalogue.listing())
        return 0
    stage = _Stage()
    with interrupts.ending_on_signals():
        plotter = None
        try:
            # The plots' process imports matplotlib while the inputs are checked and the unit runs.
            plotter = None if args.no_plots else plot_process.PlotProcess()
            return _run(args, plotter, stage)
        except (KeyboardInterrupt, SystemExit) as stop:
            number = interrupts.signal_of(stop)
            if number is None:
                raise
            _say(stage.line(number))
            return interrupts.exit_code(number)
        finally:
            if plotter is not None:
                plotter.close()


def _run(
    args: argparse.Namespace, plotter: Optional[plot_process.PlotProcess], stage: _Stage
) -> int:
    try:
        unit_console.check_platform()
        if not args.no_plots:
            extras.require_installed("matplotlib", "the run's plots (or pass --no-plots)")
        options = options_from(args)
        out = Path(args.out).absolute()
        _check_out(out)
        # One command at a time writes into a folder (out_lock.py): a second run there is
        # refused here, before it runs, instead of replacing the first one's results unseen.
        with out_lock.held(out, PROGRAM, lambda line: _say("%s: %s" % (PROGRAM, line))):
            return _run_held(args, plotter, stage, options, out)
    except InputError as error:
        _say(_refusal(error))
        return 2


def _run_held(
    args: argparse.Namespace,
    plotter: Optional[plot_process.PlotProcess],
    stage: _Stage,
    options: engine.RunOptions,
    out: Path,
) -> int:
    prepared = engine.prepare(options)
    for warning in prepared.warnings:
        _say("%s: warning: %s" % (PROGRAM, warning))
    stage.doing = ""
    try:
        interrupts.check()
        result = engine.run(
            options, progress=not args.no_progress and _on_a_terminal(), prepared=prepared
        )
    except InputError as error:
        _say(_refusal(error))
        return 2
    except Exception as error:  # the unit or FMPy failing mid-run: one line, no traceback
        _say("%s: the run broke off: %s: %s" % (PROGRAM, type(error).__name__, error))
        return 1
    from quillmere_tools.run import results as run_results

    stage.writing = True
    stage.kept = lambda: _left_in(out)
    try:
        interrupts.check()
        run_results.write_run(result, out, plots=not args.no_plots, plotter=plotter)
        interrupts.check()
    except InputError as error:  # the folder cannot take the results: no space, no permission
        _say("%s: %s" % (PROGRAM, error))
        return 2
    stage.writing = False
    stage.doing = " after writing the results"
    stage.kept = lambda: "the results are in %s" % out
    print(run_results.format_summary(result))
    print("results in %s" % out)
    sys.stdout.flush()
    status = 0
    if engine.unit_errors(result):
        print(
            "%s: the unit reported errors on its console (see %s)"
            % (PROGRAM, out / run_results.CONSOLE_FILE),
            file=sys.stderr,
        )
        status = 1
    if result.no_cooling:
        print("%s: %s" % (PROGRAM, result.no_cooling), file=sys.stderr)
        status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())
