"""The configuration checked before a run, and the names of its modes.

The unit itself reports a broken configuration only on its console and then holds the calling
thread for 40 s or 100 s per problem, or picks operating points from misaligned rows. Before a
run the configuration is therefore given to `quillmere-check` (found as unit/checker.py says),
which runs the unit's own reader, initialisation and tessellation on it: the run refuses what
the checker calls an error, with the checker's line and message, and passes its warnings on.
Where no checker is found, nothing is judged here: the run says in one warning that the
configuration went unchecked, and the unit's pauses are then announced as they happen.

The mode names come from the tools' one reader (config_csv), which numbers the modes as the
unit does.
"""

from __future__ import annotations

from dataclasses import dataclass, field
from pathlib import Path
from typing import Optional

from quillmere_tools.input_error import InputError, located
from quillmere_tools.unit import checker as unit_checker
from quillmere_tools.unit import config_csv


@dataclass
class ConfigFacts:
    mode_names: list  # from the OP_CON X rows' name field, in mode order
    warnings: list = field(default_factory=list)


def unchecked_warning(shown_as: Path) -> str:
    return located(
        shown_as,
        "not checked: %s; a configuration the unit would pause on or select "
        "wrongly from is not refused" % unit_checker.not_found_text(),
    ).args[0]


def verdict(report: dict, shown_as: Path) -> list:
    """The checker's report as the run takes it: InputError with the first error (its line, key,
    mode and message), else the texts of the warnings."""
    texts = []
    for finding in report.get("findings", []):
        line = finding.get("line")
        text = located(
            shown_as,
            unit_checker.finding_subject(finding) + str(finding.get("message", "")).strip(),
            int(line) if line else None,
        ).args[0]
        if finding.get("severity") == "error":
            raise InputError(text)
        texts.append(text)
    if report.get("exit_code") == 2:
        raise located(shown_as, "the configuration checker found errors it did not list")
    return texts


def check_config(path: Path, data: bytes, shown_as: Path, checker: Optional[Path]) -> ConfigFacts:
    """The configuration at `path` (whose bytes are `data`; messages name it `shown_as`), judged
    by the checker where there is one."""
    unit = config_csv.parse_config(data)
    names = [name.strip() or "mode %d" % mode for mode, name in enumerate(unit.mode_names)]
    if checker is None:
        return ConfigFacts(names, [unchecked_warning(shown_as)])
    try:
        report = unit_checker.run_checker(path, checker)
    except unit_checker.CheckerError as error:
        raise located(shown_as, "the configuration checker gave no report: %s" % error) from None
    return ConfigFacts(names, verdict(report, shown_as))
