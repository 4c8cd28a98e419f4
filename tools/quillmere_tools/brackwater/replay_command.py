"""quillmere-design-day-replay: named design days replayed with the default unit's physical models
and with the fitted curves of a Config.csv, on the unit's own grid and choices (replay.py).

    python -m quillmere_tools.brackwater.replay_command [--config Config.csv] [--day NAME ...]
"""

import argparse
import sys
from typing import Optional, Sequence

from quillmere_tools import interrupts
from quillmere_tools import cli_options
from quillmere_tools.brackwater import replay
from quillmere_tools.brackwater import unit_selection
from quillmere_tools.run import design_days
from quillmere_tools.unit import checker as unit_checker


@interrupts.one_line_on_signals("quillmere-design-day-replay")
def main(argv: Optional[Sequence[str]] = None) -> int:
    parser = argparse.ArgumentParser(
        description="Replay named design days with the unit's physical models and "
        "with its fitted curves, on the unit's own grid and choices."
    )
    cli_options.add_version(parser)
    cli_options.add_config(parser, replay.DEFAULT_CONFIG)
    parser.add_argument(
        "--day",
        action="append",
        choices=sorted(design_days.DESIGN_DAYS),
        help="design day to replay; repeat for several (default: all)",
    )
    cli_options.add_checker(parser, "the replay stops (exit code 2)")
    args = parser.parse_args(argv)
    try:
        points = unit_selection.unit_points(args.config, args.checker)
    except (ValueError, unit_checker.CheckerError) as error:
        print("design_day_replay: %s" % error, file=sys.stderr)
        return 2
    print(
        "%-8s %14s %12s %8s %14s %12s"
        % ("day", "physical kWh", "fitted kWh", "diff %", "same mode %", "changes 2-3")
    )
    for name in args.day or list(replay.DAYS):
        result = replay.compare(
            design_days.DESIGN_DAYS[name], args.config, checker_program=args.checker, points=points
        )
        print(
            "%-8s %14.1f %12.1f %8.2f %14.1f %12d"
            % (
                name,
                result.physical.energy_kwh,
                result.fitted.energy_kwh,
                100.0 * result.energy_difference,
                100.0 * result.mode_agreement,
                result.compressor_mode_changes(),
            )
        )
    return 0


if __name__ == "__main__":
    sys.exit(main())
