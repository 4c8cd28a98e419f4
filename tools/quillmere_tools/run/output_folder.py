"""Putting a run's files into its output folder so that nothing is lost or mistaken.

The files are written into a staging folder inside the output folder
(`.quillmere-run-HOST-PID-XXXX.partial`) and only then moved into place, one rename each. So:

- while they are written (nearly all the time it takes), the output folder holds the previous
  results untouched; a run that is stopped, fails or finds the disk full removes its staging
  folder and leaves the output folder as it was (a folder it created, it removes again);
- while they are moved into place (a few renames), the folder holds `RESULTS-INCOMPLETE.txt`:
  a run stopped in that instant (or a machine that loses power) leaves the folder marked
  incomplete, never a mix of two runs that looks whole; the next run that completes there
  removes the mark;
- the run's own files (`names`) from an earlier run that this one does not write (a plot of
  another length of run, say) are removed when the new ones go in; every other file in the
  folder is the user's and is left alone.

A staging folder left by a process that was killed outright is removed by the next run there.
"""

from __future__ import annotations

import contextlib
import os
import shutil
import socket
import tempfile
import time
from pathlib import Path
from typing import Iterator, Optional, Sequence

from quillmere_tools.input_error import InputError

INCOMPLETE_MARKER = "RESULTS-INCOMPLETE.txt"
_STAGING_PREFIX = ".quillmere-run-"
_STAGING_SUFFIX = ".partial"


class OutputError(InputError):
    """The output folder cannot take the results (no space, no permission, ...); the text
    names the file and says what was left."""


def process_start(pid: int) -> Optional[str]:
    """What tells this process apart from a later one with the same number (its start time in
    clock ticks since boot, where /proc gives it), or None where it cannot be told."""
    try:
        with open("/proc/%d/stat" % pid, "rb") as stream:
            fields = stream.read().rsplit(b")", 1)[1].split()
        return fields[19].decode(
            "ascii"
        )  # field 22 of the line; the name before ')' may hold spaces
    except (OSError, IndexError, UnicodeDecodeError):
        return None


def process_alive(pid: int, start: Optional[str] = None) -> bool:
    """Whether the process `pid` of this machine still runs (and, with `start` from
    process_start, is the same process, not a later one given the same number)."""
    if pid <= 0:
        return False
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        pass  # it runs, as another user
    except OSError:
        return False
    if start is not None:
        now = process_start(pid)
        return now is None or now == start
    return True


def _staging_owner(name: str) -> Optional[tuple[str, int]]:
    """(host, pid) of a staging folder's name, or None for any other name."""
    if not (name.startswith(_STAGING_PREFIX) and name.endswith(_STAGING_SUFFIX)):
        return None
    parts = name[len(_STAGING_PREFIX) : -len(_STAGING_SUFFIX)].rsplit("-", 2)
    if len(parts) != 3 or not parts[1].isdigit():
        return None
    return parts[0], int(parts[1])


def _remove_abandoned_staging(folder: Path) -> None:
    host = socket.gethostname()
    for entry in os.listdir(folder):
        owner = _staging_owner(entry)
        if owner is not None and owner[0] == host and not process_alive(owner[1]):
            shutil.rmtree(folder / entry, ignore_errors=True)


def _make_folders(folder: Path) -> list[Path]:
    """Creates `folder` and its missing parents; returns those it created, deepest last."""
    missing = [p for p in [folder] + list(folder.parents) if not p.exists()]
    created = []
    for path in reversed(missing):
        try:
            path.mkdir()
        except FileExistsError:
            continue
        created.append(path)
    return created


def _fsync(path: Path) -> None:
    """Puts a file's (or a folder's) contents on the disk, so that a rename after it never
    shows an empty file after a power loss."""
    descriptor = os.open(path, os.O_RDONLY)
    try:
        os.fsync(descriptor)
    except OSError:
        pass  # some file systems (and folders on some systems) do not sync; the rename still holds
    finally:
        os.close(descriptor)


def _marker_text() -> str:
    return (
        "quillmere-run (process %d on %s) was moving new results into this folder at %s and "
        "stopped part way. The run's files here may be a mix of two runs: run it again.\n"
        % (os.getpid(), socket.gethostname(), time.strftime("%Y-%m-%d %H:%M:%S"))
    )


def _mark_incomplete(staging: Path, folder: Path) -> None:
    """Puts the staged files on the disk, then the mark in the folder; on a failure, no mark
    is left and nothing in the folder has changed."""
    for name in os.listdir(staging):
        _fsync(staging / name)
    marker = folder / INCOMPLETE_MARKER
    try:
        marker.write_text(_marker_text(), encoding="utf-8")
        _fsync(marker)
    except BaseException:
        with contextlib.suppress(OSError):
            marker.unlink()
        raise


def _move_into_place(staging: Path, folder: Path, names: Sequence[str]) -> None:
    written = sorted(os.listdir(staging))
    for name in names:
        if name not in written and (folder / name).is_file():
            (folder / name).unlink()
    for name in written:
        os.replace(staging / name, folder / name)
    _fsync(folder)
    (folder / INCOMPLETE_MARKER).unlink()
    _fsync(folder)


def write_failed(folder: Path, name: str, error: OSError) -> OutputError:
    """The one line for a file of the results that could not be written into the staging
    folder (the output folder is then as it was)."""
    return OutputError(
        "%s: cannot be written (%s); the files in %s are as they were"
        % (Path(folder) / name, error.strerror or error, folder)
    )


@contextlib.contextmanager
def staged(folder: Path, names: Sequence[str]) -> Iterator[Path]:
    """A staging folder to write the run's files into; when the block ends normally, they
    replace the run's files (`names`) in `folder` (created if missing). When it raises
    (anything, Ctrl-C and SystemExit included), the staging folder is removed, `folder` is as
    it was, and the exception goes on; OutputError when the files cannot be moved into place."""
    folder = Path(folder)
    try:
        created = _make_folders(folder)
    except OSError as error:
        raise OutputError(
            "%s: cannot be created (%s)" % (folder, error.strerror or error)
        ) from None
    staging = None
    moving = False
    try:
        try:
            _remove_abandoned_staging(folder)
            staging = Path(
                tempfile.mkdtemp(
                    prefix="%s%s-%d-" % (_STAGING_PREFIX, socket.gethostname(), os.getpid()),
                    suffix=_STAGING_SUFFIX,
                    dir=folder,
                )
            )
        except OSError as error:
            raise OutputError(
                "%s: cannot write there (%s)" % (folder, error.strerror or error)
            ) from None
        yield staging
        try:
            _mark_incomplete(staging, folder)
        except OSError as error:
            raise OutputError(
                "%s: cannot write there (%s); the files there are as they were"
                % (folder, error.strerror or error)
            ) from None
        moving = True
        try:
            _move_into_place(staging, folder, names)
        except OSError as error:
            raise OutputError(
                "%s: moving the results into place failed (%s); the folder is marked incomplete (%s)"
                % (folder, error.strerror or error, INCOMPLETE_MARKER)
            ) from None
    except BaseException:
        if staging is not None:
            shutil.rmtree(staging, ignore_errors=True)
        if not moving:
            for path in reversed(created):
                with contextlib.suppress(OSError):
                    path.rmdir()  # only when empty: nothing else was put there meanwhile
        raise
    shutil.rmtree(staging, ignore_errors=True)


def left_incomplete(folder: Path) -> bool:
    """Whether a run stopped while moving its results into `folder` (see INCOMPLETE_MARKER)."""
    return (Path(folder) / INCOMPLETE_MARKER).is_file()
