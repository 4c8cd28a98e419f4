"""toolchains/watch_stage.sh: a build stage that cannot hang silently.

The heartbeat and the limit are observed on a fake slow stage with limits of a second or two set
through the environment, as the build scripts read them.
"""

from __future__ import annotations

import os
import subprocess
from pathlib import Path

import pytest

HELPER = Path(__file__).resolve().parents[2] / "toolchains" / "watch_stage.sh"


def run_stage(tmp_path: Path, stage: str, **env: str) -> subprocess.CompletedProcess[str]:
    """Runs `stage` (bash) as a watched stage named "build" and prints its exit status last."""
    script = (
        f". {HELPER}\n"
        f"stage_body() {{ {stage}; }}\n"
        f"status=0\n"
        f'watch_stage_run test build "{tmp_path}/stage.log" stage_body || status=$?\n'
        f'echo "status $status"\n'
    )
    environment = {k: v for k, v in os.environ.items() if not k.startswith("QUILLMERE_")}
    environment.update(env)
    return subprocess.run(
        ["bash", "-c", script],
        cwd=tmp_path,
        env=environment,
        capture_output=True,
        text=True,
        timeout=60,
    )


@pytest.mark.parametrize(
    ("stage", "status"),
    [("echo compiled", 0), ("echo broken; exit 3", 3)],
)
def test_a_stage_that_ends_returns_its_status_and_logs_its_output(tmp_path, stage, status):
    done = run_stage(tmp_path, stage, QUILLMERE_HEARTBEAT_SECONDS="30")
    assert done.stdout.splitlines()[-1] == f"status {status}"
    assert "still running" not in done.stderr
    assert (tmp_path / "stage.log").read_text().splitlines()[0] in ("compiled", "broken")


def test_a_stage_past_its_limit_says_so_every_beat_and_is_stopped_whole(tmp_path):
    # The fake slow stage: a child that would wait 60 s, its pid kept to see that it was ended.
    stage = f"echo waiting on a lock; sleep 60 & echo $! > {tmp_path}/child; wait"
    done = run_stage(
        tmp_path, stage, QUILLMERE_HEARTBEAT_SECONDS="1", QUILLMERE_STAGE_LIMIT_SECONDS="3"
    )
    assert done.stdout.splitlines()[-1] == "status 124"
    beats = [line for line in done.stderr.splitlines() if "still running" in line]
    assert beats, done.stderr
    assert beats[0].startswith("test: build ")
    assert "last line: waiting on a lock" in beats[0]
    assert "STOPPED: still running after the stage limit of 3 s" in done.stderr
    assert "waiting on a lock\n" in done.stderr  # the log's tail
    assert "what to do:" in done.stderr and "build/zig-global-cache" in done.stderr
    child = int((tmp_path / "child").read_text())
    assert not is_running(child)


def is_running(pid: int) -> bool:
    """Whether the process runs (a zombie that nobody has reaped yet has ended)."""
    try:
        state = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0]
    except (FileNotFoundError, ProcessLookupError):
        return False
    return state != "Z"


@pytest.mark.parametrize("value", ["0", "-5", "soon", "1.5"])
def test_a_limit_that_is_not_a_whole_number_of_seconds_is_refused(tmp_path, value):
    done = run_stage(tmp_path, "echo compiled", QUILLMERE_STAGE_LIMIT_SECONDS=value)
    assert done.stdout.splitlines()[-1] == "status 2"
    assert (
        f"QUILLMERE_STAGE_LIMIT_SECONDS must be a whole number of seconds, at least 1; got '{value}'"
        in done.stderr
    )
