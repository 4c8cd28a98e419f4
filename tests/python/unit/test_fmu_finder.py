"""Which FMU the commands run when none is named on the command line: $QUILLMERE_FMU, else the
package's own (an installed wheel's), else the checkout's build/product/Quillmere.fmu, else
Quillmere.fmu in the current folder, which is refused by name when it is not there."""

from pathlib import Path

import pytest

from quillmere_tools.run import command as run_command
from quillmere_tools.sizing import command as size_command
from quillmere_tools.sweep import command as sweep_command
from quillmere_tools.unit import product


@pytest.fixture
def places(tmp_path, monkeypatch):
    """A package folder and a checkout product folder of their own, both empty, and a current
    folder with nothing in it."""
    package, built, here = tmp_path / "package", tmp_path / "built", tmp_path / "here"
    for folder in (package, built, here):
        folder.mkdir()
    monkeypatch.setattr(product, "PACKAGE_PRODUCT_DIR", package)
    monkeypatch.setattr(product, "CHECKOUT_PRODUCT_DIR", built)
    monkeypatch.delenv(product.FMU_ENVIRONMENT_VARIABLE, raising=False)
    monkeypatch.chdir(here)
    return package, built, here


def test_the_order_is_named_then_environment_then_package_then_checkout_then_here(
    places, monkeypatch
):
    package, built, _ = places
    assert product.find_fmu() == Path("Quillmere.fmu")
    (built / "Quillmere.fmu").write_bytes(b"checkout")
    assert product.find_fmu() == built / "Quillmere.fmu"
    (package / "Quillmere.fmu").write_bytes(b"package")
    assert product.find_fmu() == package / "Quillmere.fmu"
    monkeypatch.setenv(product.FMU_ENVIRONMENT_VARIABLE, "/units/Mine.fmu")
    assert product.find_fmu() == Path("/units/Mine.fmu")
    assert product.find_fmu("given.fmu") == Path("given.fmu")
    # An installed wheel has no checkout: only its own.
    monkeypatch.delenv(product.FMU_ENVIRONMENT_VARIABLE)
    monkeypatch.setattr(product, "CHECKOUT_PRODUCT_DIR", None)
    (package / "Quillmere.fmu").unlink()
    assert product.find_fmu() == Path("Quillmere.fmu")
    # A folder named like the FMU is not an FMU.
    (package / "Quillmere.fmu").mkdir()
    assert product.find_fmu() == Path("Quillmere.fmu")


def test_the_commands_help_shows_the_fmu_they_would_run(places, monkeypatch):
    package, _, _ = places
    monkeypatch.setenv("COLUMNS", "1000")  # no path broken at its hyphens
    (package / "Quillmere.fmu").write_bytes(b"package")
    for command in (run_command.build_parser(), size_command.build_parser()):
        text = " ".join(command.format_help().split())
        assert "now %s" % (package / "Quillmere.fmu") in text
    assert sweep_command.default_fmu() == package / "Quillmere.fmu"


@pytest.mark.parametrize(
    "main, arguments",
    [
        (run_command.main, ["--out", "out", "--no-plots", "--no-progress"]),
        (sweep_command.main, ["s.toml", "--out", "o"]),
    ],
    ids=["quillmere-run", "quillmere-sweep"],
)
def test_no_fmu_anywhere_is_one_line_naming_the_one_looked_for(places, capsys, main, arguments):
    _, _, here = places
    (here / "s.toml").write_text("[vary]\nsetpoint_c = [24]\n")
    assert main(arguments) == 2
    lines = capsys.readouterr().err.strip().splitlines()
    assert len(lines) == 1 and "Quillmere.fmu: no such FMU" in lines[0], lines
