"""The flags that several commands share, each declared here once with one help text, in
argument groups: the unit (--fmu, --config, --checker, --design-flow, --unit-flow,
--min-outdoor-air), the zone (set points, gains, occupancy, ventilation) and the output
(--out, --no-plots, --no-progress); and --version on every command, from the package's one
version number. A command takes the flags it has and gives them its own defaults; what a flag
means and how it reads in --help is the same in every command."""

from __future__ import annotations

import argparse
import os
from typing import Any, Optional, Sequence

from quillmere_tools import __version__
from quillmere_tools.unit import checker as unit_checker
from quillmere_tools.unit import product

FMU_VARIABLE = product.FMU_ENVIRONMENT_VARIABLE
OUT_VARIABLE = "QUILLMERE_OUT"
DEFAULT_FMU = product.FMU_NAME

# What the zone flags set, by flag: the ZoneOptions field, its type, and the help text (%(default)
# is the command's default, taken from its ZoneOptions). The run has them all, the sizing some.
ZONE_FLAGS = {
    "--setpoint": ("setpoint_c", float, "zone cooling set point, degC (default: %(default)g)"),
    "--heating-setpoint": (
        "heating_setpoint_c",
        float,
        "zone heating set point in occupied hours, degC; an ideal heater holds it, its "
        "energy reported apart from the unit's (default: %(default)g)",
    ),
    "--heating-setback": (
        "heating_setback_c",
        float,
        "zone heating set point in unoccupied hours, degC (default: %(default)g)",
    ),
    "--no-heating": (None, None, "no heater: the zone floats below its heating set point"),
    "--sensible-gain": (
        "sensible_gain_w",
        float,
        "internal sensible gains in occupied hours, W (default: %(default)g)",
    ),
    "--latent-gain": (
        "latent_gain_w",
        float,
        "internal latent gains in occupied hours, W (default: %(default)g)",
    ),
    "--unoccupied-fraction": (
        "unoccupied_gain_fraction",
        float,
        "share of the internal gains outside occupied hours (default: %(default)g)",
    ),
    "--weekends-occupied": (
        None,
        None,
        "occupy Saturdays and Sundays too (default: Monday to Friday, 08:00-18:00)",
    ),
    "--ventilate-always": (
        None,
        None,
        "ask for the minimum outdoor air in unoccupied hours too (default: occupied hours only)",
    ),
}


def from_environment(variable: str, fallback: str) -> str:
    """The value of an environment variable that sets a default, else `fallback`."""
    return os.environ.get(variable) or fallback


def default_fmu() -> str:
    """The FMU a command runs without --fmu: $QUILLMERE_FMU, else the package's own, else the
    checkout's build/product/Quillmere.fmu, else Quillmere.fmu here (unit/product.py)."""
    return str(product.find_fmu())


def command_parser(prog: str, doc: str, epilog: Optional[str] = None) -> argparse.ArgumentParser:
    """A command's parser with --version: its description the first paragraph of `doc` (the
    command module's docstring), its epilog `epilog` or else the rest of `doc`, both printed as
    written."""
    parser = argparse.ArgumentParser(
        prog=prog,
        description=doc.split("\n\n")[0],
        epilog=doc.split("\n\n", 1)[1] if epilog is None else epilog,
        formatter_class=argparse.RawDescriptionHelpFormatter,
    )
    add_version(parser)
    return parser


def add_version(parser: argparse.ArgumentParser) -> None:
    """--version: the program's name and the tools' version, then exit 0."""
    parser.add_argument(
        "--version", action="version", version="%(prog)s " + __version__, help="show the version"
    )


def unit_group(parser: argparse.ArgumentParser, title: str = "the unit") -> Any:
    return parser.add_argument_group(title)


def output_group(parser: argparse.ArgumentParser) -> Any:
    return parser.add_argument_group("output")


def add_fmu(group: Any, first: Optional[str] = None, **kwargs: Any) -> None:
    """--fmu; with `first` (a source that comes before the environment, such as a sweep file's
    own) the default is None and the command resolves it."""
    group.add_argument(
        "--fmu",
        default=None if first else default_fmu(),
        help="the unit's FMU (default: %s$%s, else the package's own, else this checkout's "
        "build/product/%s, else %s here; now %s)"
        % (
            first + ", else " if first else "",
            FMU_VARIABLE,
            DEFAULT_FMU,
            DEFAULT_FMU,
            default_fmu(),
        ),
        **kwargs,
    )


def add_config(group: Any, default: Optional[str] = None) -> None:
    """--config: the unit's Config.csv; without a default, the FMU's own."""
    group.add_argument(
        "--config",
        default=default,
        help="the unit's Config.csv (default: %s)"
        % ("%(default)s" if default is not None else "the FMU's own"),
    )


def add_checker(group: Any, without: str) -> None:
    """--checker; `without` says what the command does when there is no checker at all."""
    group.add_argument(
        "--checker",
        help="the configuration checker quillmere-check (default: %s; never a program that "
        "lies beside an input; without one %s)" % (unit_checker.default_checker_help(), without),
    )


def add_design_flow(group: Any, default: Optional[float] = None, default_text: str = "") -> None:
    """--design-flow, the SystemSize the unit is pushed to; `default_text` says what applies
    when the default is None."""
    group.add_argument(
        "--design-flow",
        type=float,
        default=default,
        help="SystemSize: the design supply air flow the unit is pushed to, kg/s; the same "
        "unit at another flow, its point flows and capacities following, its power curves not "
        "(default: %s)" % (default_text if default is None else "%(default)g"),
    )


def add_unit_flow(group: Any) -> None:
    group.add_argument(
        "--unit-flow",
        type=float,
        help="run the unit scaled to this design flow, kg/s: the same unit made larger or "
        "smaller, its power with its flow (see quillmere-scale-unit), at SystemSize "
        "this flow (default: the unit as it is)",
    )


def add_min_outdoor_air(group: Any, default: float) -> None:
    group.add_argument(
        "--min-outdoor-air",
        type=float,
        default=default,
        help="MinVentilationAir: the minimum outdoor air flow in occupied hours, kg/s "
        "(default: %(default)g)",
    )


def add_zone_options(
    parser: argparse.ArgumentParser, defaults: Any, flags: Sequence[str] = tuple(ZONE_FLAGS)
) -> None:
    """The zone's flags of ZONE_FLAGS named in `flags`, in their group, with the defaults of
    `defaults` (a run.zone.ZoneOptions)."""
    group = parser.add_argument_group("the zone")
    for flag in flags:
        field, kind, text = ZONE_FLAGS[flag]
        if kind is None:
            group.add_argument(flag, action="store_true", help=text)
        else:
            group.add_argument(flag, type=kind, default=getattr(defaults, field), help=text)


def add_out_folder(
    group: Any,
    default: Optional[str] = None,
    from_variable: bool = False,
    required: bool = False,
    contents: str = "",
    **kwargs: Any,
) -> None:
    """--out, the folder a command writes into: with `from_variable` its default is
    $QUILLMERE_OUT, else `default` in the current folder."""
    if from_variable:
        shown = from_environment(OUT_VARIABLE, default)
        when = " (default: $%s, else %s here; now %%(default)s)" % (OUT_VARIABLE, default)
        default = shown
    elif required:
        when = ""
    else:
        when = " (default: %(default)s)"
    group.add_argument(
        "--out",
        default=default,
        required=required,
        help="the output folder%s%s" % (": " + contents if contents else "", when),
        **kwargs,
    )


def add_no_plots(group: Any) -> None:
    group.add_argument("--no-plots", action="store_true", help="write no PNG files")


def add_no_progress(group: Any) -> None:
    group.add_argument(
        "--no-progress",
        action="store_true",
        help="no progress bar (there is one only when standard error is a terminal)",
    )
