"""The output folder's lock, by the name the sweep has always given it; it lives in
run/out_lock.py, where every command that writes an output folder finds it."""

from quillmere_tools.run.out_lock import LOCK_NAME, FolderInUse, Holder, OutLock, acquire, held

__all__ = ["LOCK_NAME", "FolderInUse", "Holder", "OutLock", "acquire", "held"]
