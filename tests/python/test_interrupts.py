"""Ctrl-C and SIGTERM held back over the steps that must not be cut, and raised again where a
library swallowed their exception."""

import contextlib
import os
import signal

import pytest

from quillmere_tools import interrupts


@pytest.mark.parametrize(
    "number,raised",
    [(signal.SIGINT, KeyboardInterrupt), (signal.SIGTERM, SystemExit)],
    ids=["SIGINT", "SIGTERM"],
)
def test_a_signal_while_held_back_is_handled_when_the_block_has_ended(number, raised):
    def terminate(signum, frame):
        raise SystemExit(128 + signum)

    previous = signal.signal(signal.SIGTERM, terminate)
    steps = []
    try:
        with pytest.raises(raised):
            with interrupts.deferred():
                os.kill(os.getpid(), number)
                steps.append("after the signal")
                os.kill(os.getpid(), number)  # twice: handled once
                steps.append("block ended")
        assert steps == ["after the signal", "block ended"]
        assert signal.getsignal(signal.SIGTERM) is terminate
        assert signal.getsignal(signal.SIGINT) is signal.default_int_handler
    finally:
        signal.signal(signal.SIGTERM, previous)


def test_a_signal_whose_exception_a_library_swallowed_is_raised_again_at_the_next_check():
    with interrupts.ending_on_signals():
        interrupts.check()  # nothing came: nothing happens
        try:
            os.kill(os.getpid(), signal.SIGTERM)
            sum(range(1000))  # the handler runs in here ...
        except BaseException:  # ... and a library's bare except eats it
            pass
        with pytest.raises(SystemExit) as ended:
            interrupts.check()
        assert ended.value.code == 143
    interrupts.check()  # the next run starts afresh
    assert signal.getsignal(signal.SIGINT) is signal.default_int_handler


def test_only_the_first_signal_raises_and_each_hears_every_one():
    heard = []
    with interrupts.ending_on_signals(lambda number, first: heard.append((number, first))):
        with pytest.raises(interrupts.Stopped) as stopped:
            os.kill(os.getpid(), signal.SIGTERM)
            sum(range(1000))
        assert (stopped.value.code, stopped.value.signal) == (143, signal.SIGTERM)
        os.kill(os.getpid(), signal.SIGINT)  # while the command cleans up: noted only
        os.kill(os.getpid(), signal.SIGHUP)
        sum(range(1000))
        assert heard == [(signal.SIGTERM, True), (signal.SIGINT, False), (signal.SIGHUP, False)]
        with pytest.raises(interrupts.Stopped):
            interrupts.check()  # the first, again
    assert signal.getsignal(signal.SIGINT) is signal.default_int_handler


@pytest.mark.parametrize(
    "number,code,name",
    [
        (signal.SIGINT, 130, "SIGINT"),
        (signal.SIGTERM, 143, "SIGTERM"),
        (signal.SIGHUP, 129, "SIGHUP"),
    ],
)
def test_exit_codes_and_names(number, code, name):
    assert (interrupts.exit_code(number), interrupts.name(number)) == (code, name)


def test_a_signal_ignored_when_the_command_starts_stays_ignored():
    previous = signal.signal(signal.SIGHUP, signal.SIG_IGN)  # as nohup starts a command
    try:
        with interrupts.ending_on_signals():
            assert signal.getsignal(signal.SIGHUP) is signal.SIG_IGN
            os.kill(os.getpid(), signal.SIGHUP)
            sum(range(1000))
            interrupts.check()  # nothing came
    finally:
        signal.signal(signal.SIGHUP, previous)


@pytest.mark.parametrize("ending", [True, False], ids=["in a command", "in a library call"])
def test_a_signal_in_a_noted_block_is_acted_on_only_when_resumed(ending):
    delivered = []
    previous = signal.signal(signal.SIGTERM, lambda number, frame: delivered.append(number))
    try:
        with interrupts.ending_on_signals() if ending else contextlib.nullcontext():
            with interrupts.noted() as came:
                os.kill(os.getpid(), signal.SIGTERM)
                sum(range(1000))
                steps = ["went on"]
            assert came.first() == signal.SIGTERM and steps == ["went on"]
            if ending:
                with pytest.raises(interrupts.Stopped):
                    interrupts.resume(came)
            else:
                interrupts.resume(came)
                assert delivered == [signal.SIGTERM]  # handed to the handler there was
    finally:
        signal.signal(signal.SIGTERM, previous)


def test_a_child_is_killed_when_a_signal_stops_the_command_that_waits_for_it(tmp_path):
    # The child tells its number, stops the command, and would then run for a minute.
    script = 'echo $$ > "%s"; kill -TERM $PPID; exec sleep 60' % (tmp_path / "pid")
    with interrupts.ending_on_signals():
        with pytest.raises(interrupts.Stopped):
            interrupts.run_child(["sh", "-c", script], timeout=120)
    child = int((tmp_path / "pid").read_text())
    with pytest.raises(ProcessLookupError):
        os.kill(child, 0)
