"""A command's hold on its output folder: one sweep (or run) at a time writes there.

Any command that writes into an output folder takes the same lock (quillmere-sweep,
quillmere-run, ...), so that two of them never write into one folder at once and lose each
other's results; `held()` is the lock for a `with` block.

The lock is the file `.quillmere-sweep.lock` in the folder (the name it had when only sweeps took
it), created exclusively (written whole
under a name of its own, then linked to the lock's name, which fails when the name exists, so
that no one ever reads a half-written lock). It holds the holder's process number, machine,
start and program. A second command on the same folder is refused, naming the holder; a lock
whose process no longer runs on this machine (a sweep killed outright) is taken over, saying
so. A lock of another machine cannot be checked from here: it is refused with how to remove it.
"""

from __future__ import annotations

import contextlib
import os
import socket
import time
import uuid
from dataclasses import dataclass
from pathlib import Path
from typing import Callable, Iterator, Optional

from quillmere_tools import interrupts
from quillmere_tools.input_error import InputError
from quillmere_tools.run.output_folder import process_alive, process_start

LOCK_NAME = ".quillmere-sweep.lock"
_TAKE_OVER_TRIES = 3


class FolderInUse(InputError):
    """Another command holds the folder."""


# How a refusal names the holder, by its program (one this module does not know by the program
# that is refused: a holder is taken to be of its kind).
_HOLDERS = {
    "quillmere-sweep": "another sweep",
    "quillmere-run": "another run",
    "quillmere-eplus": "another EnergyPlus run",
}


def _who(held: "Holder", program: str) -> str:
    return _HOLDERS.get(held.program) or _HOLDERS.get(program, "another command")


@dataclass(frozen=True)
class Holder:
    pid: int
    host: str
    start: Optional[str]  # process_start of the holder, where its machine gives one
    since: str
    program: str
    token: str

    def text(self) -> str:
        return "pid=%d host=%s start=%s since=%s program=%s token=%s\n" % (
            self.pid,
            self.host,
            self.start or "-",
            self.since,
            self.program,
            self.token,
        )

    @staticmethod
    def parse(text: str) -> Optional["Holder"]:
        fields = dict(part.split("=", 1) for part in text.split() if "=" in part)
        try:
            return Holder(
                int(fields["pid"]),
                fields["host"],
                None if fields["start"] == "-" else fields["start"],
                fields["since"],
                fields["program"],
                fields["token"],
            )
        except (KeyError, ValueError):
            return None

    def alive(self) -> Optional[bool]:
        """Whether the holder still runs; None when it runs on another machine."""
        if self.host != socket.gethostname():
            return None
        return process_alive(self.pid, self.start)


def _read(path: Path) -> Optional[Holder]:
    try:
        return Holder.parse(path.read_text(encoding="utf-8", errors="replace"))
    except FileNotFoundError:
        raise
    except OSError:
        return None


class OutLock:
    """The lock held by this process; `release()` (or leaving the `with` block) removes it."""

    def __init__(self, path: Path, holder: Holder):
        self.path = path
        self.holder = holder

    def release(self) -> None:
        with interrupts.deferred():
            try:
                held = _read(self.path)
            except FileNotFoundError:
                return
            if held is not None and held.token == self.holder.token:
                with contextlib.suppress(FileNotFoundError):
                    self.path.unlink()

    def __enter__(self) -> "OutLock":
        return self

    def __exit__(self, *exc) -> None:
        self.release()


def _create(path: Path, holder: Holder) -> bool:
    """Creates the lock whole, or returns False when it exists."""
    draft = path.with_name("%s.%s.draft" % (path.name, holder.token))
    draft.write_text(holder.text(), encoding="utf-8")
    try:
        os.link(draft, path)
        return True
    except FileExistsError:
        return False
    except OSError:
        pass  # a file system without hard links: created exclusively, then written
    finally:
        draft.unlink()
    try:
        descriptor = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
    except FileExistsError:
        return False
    with os.fdopen(descriptor, "w", encoding="utf-8") as stream:
        stream.write(holder.text())
    return True


def _refusal(
    folder: Path, path: Path, held: Optional[Holder], alive: Optional[bool], program: str
) -> FolderInUse:
    if held is None:
        return FolderInUse(
            "%s: the folder is locked by %s, which cannot be read; if nothing writes there, "
            "remove it" % (folder, path)
        )
    if alive is None:
        return FolderInUse(
            "%s: %s writes there (%s, process %d on %s, since %s); if it no longer runs, "
            "remove %s"
            % (folder, _who(held, program), held.program, held.pid, held.host, held.since, path)
        )
    return FolderInUse(
        "%s: %s writes there (%s, process %d, since %s); wait for it to end or choose "
        "another --out" % (folder, _who(held, program), held.program, held.pid, held.since)
    )


def acquire(folder: Path, program: str, say: Callable[[str], None]) -> OutLock:
    """Takes the lock of `folder` (created if missing) for this process; `say` receives the
    line that tells of a stale lock taken over. FolderInUse when another process holds it,
    InputError when the folder cannot be written."""
    folder = Path(folder)
    try:
        with interrupts.deferred():  # a signal never leaves a lock file behind the holder's back
            return _acquire(folder, program, say)
    except OSError as error:
        raise InputError(
            "%s: cannot write there (%s)" % (folder, error.strerror or error)
        ) from None


def _acquire(folder: Path, program: str, say: Callable[[str], None]) -> OutLock:
    folder.mkdir(parents=True, exist_ok=True)
    path = folder / LOCK_NAME
    me = Holder(
        os.getpid(),
        socket.gethostname(),
        process_start(os.getpid()),
        time.strftime("%Y-%m-%dT%H:%M:%S"),
        program,
        uuid.uuid4().hex,
    )
    for _ in range(_TAKE_OVER_TRIES):
        if _create(path, me):
            return OutLock(path, me)
        try:
            held = _read(path)
        except FileNotFoundError:
            continue  # released meanwhile: try again
        alive = held.alive() if held is not None else None
        if held is None or alive is not False:
            raise _refusal(folder, path, held, alive, program)
        # Stale. Moved aside first, so that of two processes taking it over at once only one
        # gets it; what was moved is checked again, as a live holder may have taken it meanwhile.
        aside = path.with_name("%s.%s.stale" % (path.name, me.token))
        try:
            os.rename(path, aside)
        except FileNotFoundError:
            continue
        moved = _read(aside)
        if moved is not None and moved.token != held.token and moved.alive() is not False:
            try:
                os.link(aside, path)  # a live holder's lock: put back
            except FileExistsError:
                pass
            aside.unlink()
            raise _refusal(folder, path, moved, moved.alive(), program)
        aside.unlink()
        say(
            "took over the lock %s of %s (process %d, since %s), which no longer runs"
            % (path, held.program, held.pid, held.since)
        )
    raise FolderInUse("%s: could not take the lock %s; try again" % (folder, path))


@contextlib.contextmanager
def held(folder: Path, program: str, say: Callable[[str], None]) -> Iterator[OutLock]:
    """The lock of `folder` (see acquire) while the block runs, released however it ends; the
    folders that taking it created are removed again when the block left them empty."""
    folder = Path(folder)
    missing = [p for p in [folder] + list(folder.parents) if not p.exists()]  # deepest first
    try:
        lock = acquire(folder, program, say)
        try:
            yield lock
        finally:
            lock.release()
    finally:
        with interrupts.deferred():
            for path in missing:
                try:
                    path.rmdir()  # only when empty: nothing else was put there meanwhile
                except OSError:
                    break
