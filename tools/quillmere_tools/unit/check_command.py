"""quillmere-check: the configuration checker, a C++ program (see `quillmere-check --help`).

This command runs the package's own checker (the wheel's), else the one built in the checkout
the package is installed from, with the same arguments, exit code and output; it never takes
one from PATH (that could be this very command)."""

from __future__ import annotations

import os
import sys
from typing import NoReturn, Optional

from quillmere_tools.unit import checker as unit_checker


def main(argv: Optional[list[str]] = None) -> NoReturn:
    arguments = sys.argv[1:] if argv is None else argv
    program = unit_checker.own_checker()
    if program is None:
        print(
            "%s: not built (none in %s); build it with ./run_design_day.sh"
            % (unit_checker.CHECKER_NAME, ", ".join(unit_checker.BUILD_LOCATIONS)),
            file=sys.stderr,
        )
        sys.exit(2)
    sys.stdout.flush()
    os.execv(program, [unit_checker.CHECKER_NAME, *arguments])


if __name__ == "__main__":
    main()
