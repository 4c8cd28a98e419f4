"""A coupled run's output folder: everything the run makes goes into a staging folder inside
it and only then moves into place, so that the folder never holds half a run or a mix of two.

EnergyPlus runs in the staging folder (`.quillmere-eplus-HOST-PID-XXXX.partial/unit/`, one
folder per peer beside it), and the results are written there too. When the run ends
normally (done, or EnergyPlus reported problems: its messages are results too), each of the
run's names is replaced in the output folder, folders whole: an earlier run's file or folder of
those names that this run did not make is removed, so that no file of another run is mistaken
for this one's; every other file in the folder is the user's and is left alone. While the
entries are being moved (a few renames), the folder holds output_folder.INCOMPLETE_MARKER, as
quillmere-run's does. A run that is stopped, refused or fails before that removes its staging
folder and leaves the output folder as it was (a folder it created, it removes again).

A staging folder left by a process that was killed outright is removed by the next run there.
The output folder's lock (sweep/out_lock.py, taken by the caller) keeps two runs apart.
"""

from __future__ import annotations

import contextlib
import os
import shutil
import socket
import tempfile
import time
from pathlib import Path
from typing import Iterator, Sequence

from quillmere_tools.run.output_folder import INCOMPLETE_MARKER, OutputError, process_alive

STAGING_PREFIX = ".quillmere-eplus-"
STAGING_SUFFIX = ".partial"
_OLD = ".old-"  # an entry being replaced, inside the staging folder


def _owner(name: str):
    """(host, pid) of a staging folder's name, or None for any other name."""
    if not (name.startswith(STAGING_PREFIX) and name.endswith(STAGING_SUFFIX)):
        return None
    parts = name[len(STAGING_PREFIX) : -len(STAGING_SUFFIX)].rsplit("-", 2)
    if len(parts) != 3 or not parts[1].isdigit():
        return None
    return parts[0], int(parts[1])


def remove_abandoned(folder: Path) -> None:
    """Staging folders of processes of this machine that no longer run."""
    host = socket.gethostname()
    for entry in os.listdir(folder):
        owner = _owner(entry)
        if owner is not None and owner[0] == host and not process_alive(owner[1]):
            shutil.rmtree(folder / entry, ignore_errors=True)


def _remove(path: Path) -> None:
    if path.is_dir() and not path.is_symlink():
        shutil.rmtree(path)
    elif path.exists() or path.is_symlink():
        path.unlink()


def _move_in(staging: Path, folder: Path, names: Sequence[str]) -> None:
    (folder / INCOMPLETE_MARKER).write_text(
        "quillmere-eplus (process %d on %s) was moving new results into this folder at %s and "
        "stopped part way. The run's files here may be a mix of two runs: run it again.\n"
        % (os.getpid(), socket.gethostname(), time.strftime("%Y-%m-%d %H:%M:%S")),
        encoding="utf-8",
    )
    made = sorted(e for e in os.listdir(staging) if not e.startswith(_OLD))
    for name in names:
        if name not in made and (folder / name).exists():
            _remove(folder / name)
    for name in made:
        target = folder / name
        if target.is_dir() and not target.is_symlink():
            old = staging / (_OLD + name)
            os.rename(target, old)  # a folder cannot replace a folder in one rename
        os.replace(staging / name, target)
    (folder / INCOMPLETE_MARKER).unlink()


@contextlib.contextmanager
def staged(folder: Path, names: Sequence[str]) -> Iterator[Path]:
    """A staging folder inside `folder` (created if missing) to run and write into; when the
    block ends normally its entries replace the run's `names` in `folder`. When the block
    raises (anything, a signal's exception and SystemExit included) the staging folder is
    removed, `folder` is as it was, and the exception goes on. OutputError when the folder
    cannot be written."""
    folder = Path(folder)
    missing = [p for p in [folder] + list(folder.parents) if not p.exists()]
    try:
        folder.mkdir(parents=True, exist_ok=True)
        remove_abandoned(folder)
        staging = Path(
            tempfile.mkdtemp(
                prefix="%s%s-%d-" % (STAGING_PREFIX, socket.gethostname(), os.getpid()),
                suffix=STAGING_SUFFIX,
                dir=folder,
            )
        )
    except OSError as error:
        raise OutputError(
            "%s: cannot write there (%s)" % (folder, error.strerror or error)
        ) from None
    moving = False
    try:
        yield staging
        moving = True
        try:
            _move_in(staging, folder, names)
        except OSError as error:
            raise OutputError(
                "%s: moving the results into place failed (%s); the folder is marked incomplete "
                "(%s)" % (folder, error.strerror or error, INCOMPLETE_MARKER)
            ) from None
    finally:
        shutil.rmtree(staging, ignore_errors=True)
        if not moving:
            for path in missing:  # deepest first; only when empty
                with contextlib.suppress(OSError):
                    path.rmdir()
