"""The unit's console capture: descriptor 1 caught for a whole run, the text of each call handed
out after it, pauses announced once while the call still runs, Python's own standard output left
where it went, and descriptor 1 given back however the capture ends (a KeyboardInterrupt in a
call, a signal while it opens or closes)."""

import os
import signal
import subprocess
import sys
import textwrap

import pytest

from quillmere_tools.unit import console as unit_console

PAUSE = "error in call to request B coefficient curve\n"
LIMIT_PAUSE = "error in call to request environmental constraint\n"


def descriptor_1():
    status = os.fstat(1)
    return status.st_dev, status.st_ino


def test_each_call_gets_the_text_it_wrote_and_descriptor_1_comes_back():
    before = descriptor_1()
    with unit_console.UnitConsole(show=lambda line: None) as console:
        assert descriptor_1() != before
        assert console.call(lambda: os.write(1, b"first") and os.write(1, b" second")) == (
            7,
            "first second",
        )
        assert console.take() == ""
        os.write(1, b"\xe9t\xe9\n")  # the unit writes Latin-1
        assert console.take() == "\xe9t\xe9\n"
    assert descriptor_1() == before


def test_a_pause_text_is_announced_once_however_it_is_written_and_looked_at():
    shown = []
    with unit_console.UnitConsole(show=shown.append) as console:
        os.write(1, PAUSE[:20].encode())
        console.look()  # half the text: no pause yet
        assert shown == []
        os.write(1, PAUSE[20:].encode())
        console.look()
        console.look()  # nothing new: nothing more
        assert shown == ["the unit is pausing 100 s: error in call to request B coefficient curve"]
        os.write(1, PAUSE.encode())  # another missing curve row: the unit
        assert console.take() == PAUSE * 2  # pauses for the first of a kind only
        assert len(shown) == 1
        os.write(1, PAUSE.encode())  # nor in a later call
        assert console.take() == PAUSE
        os.write(1, LIMIT_PAUSE.encode())  # a kind of its own: announced
        assert console.take() == LIMIT_PAUSE
    assert shown == [
        "the unit is pausing 100 s: error in call to request B coefficient curve",
        "the unit is pausing 100 s: error in call to request environmental constraint",
    ]


def test_the_file_is_emptied_as_it_grows_and_no_text_is_lost(monkeypatch):
    monkeypatch.setattr(unit_console, "EMPTY_AT_BYTES", 64)
    with unit_console.UnitConsole(show=lambda line: None) as console:
        texts = ["call %03d %s" % (k, "x" * (k % 50)) for k in range(200)]
        assert [console.call(lambda t=t: os.write(1, t.encode()))[1] for t in texts] == texts


def test_a_keyboard_interrupt_in_a_call_gives_descriptor_1_back():
    before = descriptor_1()

    def interrupted():
        os.write(1, b"half a line")
        raise KeyboardInterrupt

    with pytest.raises(KeyboardInterrupt):
        with unit_console.UnitConsole(show=lambda line: None) as console:
            console.call(interrupted)
    assert descriptor_1() == before


def test_a_signal_while_the_capture_opens_or_closes_leaves_descriptor_1_as_it_was(monkeypatch):
    before = descriptor_1()
    start = unit_console.UnitConsole._start

    def signalled_start(self):
        start(self)
        os.kill(os.getpid(), signal.SIGINT)  # Ctrl-C just after descriptor 1 moved

    monkeypatch.setattr(unit_console.UnitConsole, "_start", signalled_start)
    with pytest.raises(KeyboardInterrupt):
        unit_console.UnitConsole(show=lambda line: None)
    assert descriptor_1() == before
    monkeypatch.undo()

    console = unit_console.UnitConsole(show=lambda line: None)
    dup2 = os.dup2

    def signalled_dup2(fd, fd2, *args):
        dup2(fd, fd2, *args)
        os.kill(os.getpid(), signal.SIGINT)  # Ctrl-C just after descriptor 1 came back

    monkeypatch.setattr(unit_console.os, "dup2", signalled_dup2)
    with pytest.raises(KeyboardInterrupt):
        console.close()
    monkeypatch.undo()
    assert descriptor_1() == before
    assert not console._watcher.is_alive()


def test_python_s_own_standard_output_goes_where_it_went_before(tmp_path):
    # In a process of its own, with descriptor 1 a file the test reads afterwards.
    script = textwrap.dedent("""
        import os, sys
        from quillmere_tools.unit.console import UnitConsole
        print("before")
        with UnitConsole(show=lambda line: None) as console:
            print("python meanwhile")
            os.write(1, b"the unit")
            text = console.take()
        print("after; the unit wrote %r" % text)
    """)
    out = tmp_path / "stdout.txt"
    with open(out, "wb") as stream:
        subprocess.run([sys.executable, "-c", script], stdout=stream, check=True, timeout=60)
    assert out.read_text() == "before\npython meanwhile\nafter; the unit wrote 'the unit'\n"
