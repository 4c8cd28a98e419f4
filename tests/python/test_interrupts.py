"""Ctrl-C and SIGTERM held back over the steps that must not be cut, and raised again where a
library swallowed their exception."""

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
