"""The processes a sweep started, and theirs, ended with it.

A sweep starts the weather reader, the summary plot's process and, for a local cluster, the
workers (each of which may run the configuration checker). Dask and the sweep end them in
order when the sweep ends; what is still there after that (a process that did not hear, or a
sweep stopped in the middle of starting one) is ended here: asked with SIGTERM, then killed.

multiprocessing's resource tracker is spared: it removes the named semaphores of the
processes it watched and ends by itself when this process ends (killing it would leave them
in /dev/shm).
"""

from __future__ import annotations

import signal

from quillmere_tools import extras

psutil = extras.require("psutil", "quillmere-sweep")

_SPARED = ("multiprocessing.resource_tracker",)


def _spared(process: "psutil.Process") -> bool:
    try:
        return any(part in " ".join(process.cmdline()) for part in _SPARED)
    except (psutil.NoSuchProcess, psutil.AccessDenied, psutil.ZombieProcess):
        return True


def descendants() -> list["psutil.Process"]:
    """Every live process this one started, and theirs (the resource tracker left out)."""
    try:
        found = psutil.Process().children(recursive=True)
    except psutil.Error:
        return []
    return [p for p in found if not _spared(p)]


def end_all(grace_s: float = 2.0) -> list[int]:
    """Ends every descendant: SIGTERM, then SIGKILL for those still there after `grace_s`
    seconds (0: SIGKILL at once). Returns the numbers of the processes that had to be ended."""
    found = descendants()
    if not found:
        return []
    if grace_s > 0:
        for process in found:
            try:
                process.send_signal(signal.SIGTERM)
            except psutil.Error:
                pass
        _, alive = psutil.wait_procs(found, timeout=grace_s)
    else:
        alive = found
    for process in alive:
        try:
            process.kill()
        except psutil.Error:
            pass
    psutil.wait_procs(alive, timeout=grace_s or 1.0)
    return [p.pid for p in found]
