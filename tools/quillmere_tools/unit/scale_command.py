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
import tempfile
from pathlib import Path
from typing import Optional

from quillmere_tools import interrupts
from quillmere_tools.input_error import InputError, located
from quillmere_tools.unit import checker as unit_checker
from quillmere_tools.unit import config_check
from quillmere_tools.unit import family

PROGRAM = "quillmere-scale-unit"


def build_parser() -> argparse.ArgumentParser:
    parser = argparse.ArgumentParser(
        prog=PROGRAM,
        description=__doc__.split("\n\n")[0],
        epilog=__doc__.split("\n\n", 1)[1],
        formatter_class=argparse.RawDescriptionHelpFormatter,
    )
    parser.add_argument("source", metavar="CONFIG_OR_FMU", help="a Config.csv or the unit's FMU")
    parser.add_argument(
        "--design-flow",
        type=float,
        required=True,
        help="design supply air flow of the scaled unit, kg/s",
    )
    parser.add_argument("--out", required=True, help="the Config.csv (or FMU) to write")
    parser.add_argument(
        "--checker",
        help="quillmere-check program to check the source with (default: next to "
        "the source, else on PATH, else the built-in check)",
    )
    return parser


def scale(
    source: Path, design_flow: float, out: Path, checker: Optional[Path] = None
) -> family.ScaledUnit:
    """Checks the source, writes the scaled unit to `out` and returns it."""
    data, shown, is_fmu = family.read_source(source)
    if out.is_dir():
        raise located(out, "is a folder; --out names the file to write")
    if not out.parent.is_dir():
        raise located(out, "its folder does not exist")
    found = unit_checker.find_checker(checker)
    with tempfile.TemporaryDirectory(prefix="quillmere-scale-") as folder:
        copy = Path(folder) / "Config.csv"
        copy.write_bytes(data)
        config_check.check_config(copy, data, shown, found)
    scaled = family.scale_config(data, design_flow, shown)
    try:
        if is_fmu:
            family.write_scaled_fmu(source, scaled.text, out)
        else:
            family.write_scaled_config(scaled.text, out)
    except OSError as error:
        raise located(out, "cannot write it: %s" % (error.strerror or error)) from None
    return scaled


@interrupts.one_line_on_signals("quillmere-scale-unit")
def main(argv: Optional[list] = None) -> int:
    args = build_parser().parse_args(argv)
    try:
        scaled = scale(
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
