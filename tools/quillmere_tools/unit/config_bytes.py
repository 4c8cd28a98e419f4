"""The bytes of a Config.csv as the unit takes them: at most 1 MiB.

The unit reads no more than its first MiB (kMaxConfigFileBytes in config/ConfigFileSource.hpp)
and drops the rows after it, so a larger file is refused before a run. It is refused by reading
no further than one byte past the cap, so that a file (or an FMU member that inflates) of
gigabytes costs no more time or memory than one of a megabyte.
"""

from __future__ import annotations

from pathlib import Path
from typing import BinaryIO, Optional, Union

from quillmere_tools.input_error import InputError, located

MAX_CONFIG_BYTES = 1024 * 1024
_CHUNK = 64 * 1024


def too_large(shown: Union[str, Path], size: Optional[int] = None) -> InputError:
    """The refusal of a file larger than the cap (`size`: its size, where known)."""
    held = "" if size is None else " (it holds %d bytes)" % size
    return located(shown, "is larger than the 1 MiB (%d bytes) that the unit reads%s; the unit would drop the rows "
                   "after its first MiB" % (MAX_CONFIG_BYTES, held))


def read_capped(stream: BinaryIO, shown: Union[str, Path]) -> bytes:
    """The stream's bytes, or InputError when there are more than MAX_CONFIG_BYTES (having
    read one byte past them, no more)."""
    chunks, size = [], 0
    while size <= MAX_CONFIG_BYTES:
        chunk = stream.read(min(_CHUNK, MAX_CONFIG_BYTES + 1 - size))
        if not chunk:
            return b"".join(chunks)
        chunks.append(chunk)
        size += len(chunk)
    raise too_large(shown)


def read_config_file(path: Path) -> bytes:
    """A Config.csv file's bytes (see read_capped); InputError when it cannot be read."""
    try:
        with open(path, "rb") as stream:
            return read_capped(stream, path)
    except OSError as error:
        raise located(path, "cannot be read (%s)" % (error.strerror or error)) from None
