"""Headless Chromium for the tests of the HTML reports: the page after its load (the DOM as the
browser holds it), what the page wrote on its console, and a screenshot."""

import os
import shutil
import subprocess
from dataclasses import dataclass
from pathlib import Path

FLAGS = [
    "--headless",
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    "--hide-scrollbars",
]


@dataclass
class Rendered:
    dom: str  # the page after its load event
    console: str  # Chromium's log, with the page's console messages and load errors
    screenshot: Path


def chromium() -> str:
    found = shutil.which("chromium") or shutil.which("chromium-browser")
    if not found:
        raise RuntimeError("Chromium not found (Debian: apt-get install chromium)")
    return found


def render(page: Path, folder: Path, width: int = 1280, height: int = 3000) -> Rendered:
    """Loads the page in a fresh profile with no network, dumps its DOM and takes a screenshot."""
    flags = FLAGS + ["--user-data-dir=%s" % (folder / "profile")]
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        flags.append("--no-sandbox")  # Chromium refuses to start as root without it
    url = page.resolve().as_uri()
    dump = subprocess.run(
        [
            chromium(),
            *flags,
            "--virtual-time-budget=5000",
            "--enable-logging=stderr",
            "--v=0",
            "--dump-dom",
            url,
        ],
        capture_output=True,
        text=True,
        timeout=120,
    )
    shot = folder / ("%s.png" % page.stem)
    subprocess.run(
        [
            chromium(),
            *flags,
            "--window-size=%d,%d" % (width, height),
            "--screenshot=%s" % shot,
            url,
        ],
        capture_output=True,
        text=True,
        timeout=120,
        check=True,
    )
    return Rendered(dump.stdout, dump.stderr, shot)
