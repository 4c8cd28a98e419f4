"""quillmere-scale-unit: the same unit scaled to another design supply air flow.

Writes a Config.csv (from a Config.csv) or a whole FMU (from an FMU, every other member
unchanged) of the unit scaled to --design-flow F: the power curves (third PERFRM_CRV row of
every mode, all 28 coefficients) and the rated capacity and power (SYSTEM_INPUTS numbers 2 and
3) multiplied by F / rated flow, the rated flow (first SYSTEM_INPUTS number) set to F,
everything else unchanged. A NOTE row, which the unit passes over, states the scale. Run the
scaled unit at SystemSize F (quillmere-run --unit-flow F does both).

Exit codes: 0 written; 2 bad input (one line naming the file and line; nothing written).
"""

from __future__ import annotations

import argparse
import sys
from pathlib import Path
from typing import Optional

from quillmere_tools import cli_options
from quillmere_tools import interrupts
from quillmere_tools.input_error import InputError
from quillmere_tools.unit import family

PROGRAM = "quillmere-scale-unit"


def build_parser() -> argparse.ArgumentParser:
    parser = cli_options.command_parser(PROGRAM, __doc__)
    parser.add_argument("source", metavar="CONFIG_OR_FMU", help="a Config.csv or the unit's FMU")
    parser.add_argument(
        "--design-flow",
        type=float,
        required=True,
        help="design supply air flow of the scaled unit, kg/s",
    )
    parser.add_argument("--out", required=True, help="the Config.csv (or FMU) to write")
    cli_options.add_checker(parser, "the source is scaled unchecked")
    return parser


@interrupts.one_line_on_signals("quillmere-scale-unit")
def main(argv: Optional[list] = None) -> int:
    args = build_parser().parse_args(argv)
    try:
        scaled = family.scale(
            Path(args.source).absolute(),
            args.design_flow,
            Path(args.out).absolute(),
            Path(args.checker).absolute() if args.checker else None,
        )
    except InputError as error:
        print("%s: %s" % (PROGRAM, error), file=sys.stderr)
        return 2
    print(
        "%s: %s: the unit of %g kg/s scaled to %g kg/s (power x %.6g)"
        % (PROGRAM, args.out, scaled.rated_flow, scaled.design_flow, scaled.scale)
    )
    return 0


if __name__ == "__main__":
    sys.exit(main())
