"""The Python snippet of docs/fmu.md runs as written from the repository root, with the FMU the test
build made in place of the one the main command makes, and leaves nothing in the temp folder."""

import os
import re
import subprocess
import sys

from conftest import REPO_ROOT

SNIPPET_FMU = '"build/product/Quillmere.fmu"'


def test_docs_snippet_runs_and_prints_its_line_apart_from_the_unit_s_text(fmu_path, tmp_path):
    with open(os.path.join(REPO_ROOT, "docs", "fmu.md"), encoding="utf-8") as stream:
        snippet = re.search(r"```python\n(.*?)```", stream.read(), re.S).group(1)
    assert SNIPPET_FMU in snippet
    script = tmp_path / "snippet.py"
    script.write_text(snippet.replace(SNIPPET_FMU, repr(fmu_path)))
    (tmp_path / "tmp").mkdir()
    done = subprocess.run(
        [sys.executable, str(script)],
        cwd=REPO_ROOT,
        capture_output=True,
        text=True,
        timeout=120,
        env=dict(os.environ, TMPDIR=str(tmp_path / "tmp")),
    )
    assert done.returncode == 0, done.stderr
    last = done.stdout.splitlines()[-1]
    match = re.fullmatch(r"mode (\d), sensible (-\d+) W, electrical (\d+\.\d\d) kW", last)
    assert match, done.stdout
    # 50 kW of cooling asked on a 35 degC afternoon: a compression mode delivers at least that.
    assert int(match.group(1)) in (2, 3) and int(match.group(2)) <= -50000
    assert os.listdir(tmp_path / "tmp") == []
