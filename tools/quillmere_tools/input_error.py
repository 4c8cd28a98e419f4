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


class OptionError(InputError):
    """A run option's value refused. The text names the option as the library knows it
    ("step_s = 7: ..."); a command line words it with its flag (`worded`), a sweep file with its
    file and line."""

    def __init__(self, option: str, value: str, reason: str):
        self.option, self.value, self.reason = option, value, reason
        super().__init__("%s = %s: %s" % (option, value, reason))

    def worded(self, name: str, separator: str = " ") -> str:
        """The same refusal with the option named as the user wrote it (a flag, a key)."""
        return "%s%s%s: %s" % (name, separator, self.value, self.reason)
