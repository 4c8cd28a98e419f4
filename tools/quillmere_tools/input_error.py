"""The one error type of bad input to the run tools.

Its text is a single line that names the file (and the line, where there is one): the commands
print it as it is and exit with code 2, so the message must say everything a user needs.
"""

from pathlib import Path
from typing import Optional, Union


class InputError(Exception):
    """Bad input, found before (or instead of) running the unit."""


def located(path: Union[str, Path], message: str, line: Optional[int] = None) -> InputError:
    """An InputError reading 'FILE:LINE: message' (or 'FILE: message' without a line)."""
    where = str(path) if line is None else "%s:%d" % (path, line)
    return InputError("%s: %s" % (where, message))
