"""quillmere-compressor-alternations: the changes between modes 2 and 3 in runs' step tables,
each step-to-step alternation weighed against the unit's physical models (alternations.py).

    python -m quillmere_tools.brackwater.alternations_command STEPS.csv [STEPS.csv ...]
"""

from __future__ import annotations

import argparse
import sys
from typing import Optional, Sequence

from quillmere_tools import interrupts
from quillmere_tools import cli_options
from quillmere_tools.brackwater import alternations
from quillmere_tools.brackwater import replay
from quillmere_tools.run import results as run_results
from quillmere_tools.unit import checker as unit_checker


@interrupts.one_line_on_signals("quillmere-compressor-alternations")
def main(argv: Optional[Sequence[str]] = None) -> int:
    parser = argparse.ArgumentParser(
        description="Count the changes between modes 2 and 3 in runs' step tables "
        "(quillmere-run's steps.csv) and weigh each step-to-step "
        "alternation against the unit's physical models."
    )
    parser.add_argument("steps", nargs="+", help="steps.csv of a run")
    cli_options.add_version(parser)
    unit = cli_options.unit_group(parser, "the unit, as the runs ran it")
    cli_options.add_config(unit, replay.DEFAULT_CONFIG)
    unit.add_argument(
        "--fit-errors",
        default=alternations.DEFAULT_FIT_ERRORS,
        help="its fit-error report (default: %(default)s)",
    )
    cli_options.add_checker(unit, "the analysis stops (exit code 2)")
    cli_options.add_design_flow(unit, replay.DESIGN_SUPPLY_FLOW)
    cli_options.add_min_outdoor_air(unit, replay.MIN_VENTILATION_AIR)
    args = parser.parse_args(argv)
    try:
        fit_error = alternations.fit_error_kw(args.fit_errors)
        tables = [(path, run_results.read_steps(path)) for path in args.steps]
        for path, table in tables:
            missing = [
                n
                for n in (
                    "time",
                    "FMUmode",
                    "outdoor_temp",
                    "outdoor_rh",
                    "zone_temp",
                    "zone_rh",
                    "SensibleLoad",
                )
                if n not in table
            ]
            if missing:
                raise ValueError("%s:1: no column %s" % (path, ", ".join(missing)))
        grid = alternations.UnitGrid.from_checker(args.config, args.checker)
        answers = alternations.UnitAnswers(
            args.config, args.checker, args.design_flow, args.min_outdoor_air
        )
    except (
        OSError,
        ValueError,
        IndexError,
        UnicodeDecodeError,
        unit_checker.CheckerError,
    ) as error:
        print("compressor_alternations: %s" % error, file=sys.stderr)
        return 2
    print("fit error of the difference of the two modes' powers: %.3f kW" % fit_error)
    with answers:
        results = []
        for path, table in tables:
            try:
                results.append((path, alternations.analyse(table, answers, grid)))
            except ValueError as error:
                print("compressor_alternations: %s: %s" % (path, error), file=sys.stderr)
                return 2
    for path, result in results:
        print(
            "%s: %d changes between modes 2 and 3, %d alternations: %d justified, %d ties, %d noise, %d contrary"
            % (
                path,
                result.changes,
                len(result.alternations),
                result.count(fit_error, "justified"),
                result.count(fit_error, "tie"),
                result.count(fit_error, "noise"),
                result.count(fit_error, "contrary"),
            )
        )
        for a in result.alternations:
            print(
                "  %s %s: physical mode 2 %s kW, mode 3 %s kW, gap (3 - 2) %+.3f kW; fitted gap %+.3f kW: %s"
                % (
                    a.time,
                    "-".join(map(str, a.modes)),
                    _kw(a.best_kw.get(2)),
                    _kw(a.best_kw.get(3)),
                    a.gap_kw,
                    a.fitted_gap_kw,
                    a.verdict(fit_error),
                )
            )
    return 0


def _kw(value: Optional[float]) -> str:
    return "-" if value is None else "%.3f" % value


if __name__ == "__main__":
    sys.exit(main())
