"""The FMU and its configuration as inputs: a Config.csv in the FMU is inflated no further than a
byte past the unit's 1 MiB (a zip bomb costs nothing) and one over it refused in one line, from
the FMU or --config; an FMU with a symbolic link or a name that is both file and folder, or a
damaged member, is refused with one line and exit code 2, by the run and by the sweep (no Dask
traceback)."""

import os
import stat
import struct
import subprocess
import sys
import zipfile
import zlib
from pathlib import Path

import pytest

from quillmere_tools.input_error import InputError
from quillmere_tools.run import command as run_command
from quillmere_tools.unit import fmu_archive

MIB = 1024 * 1024
SWEEP_COMMAND = [
    sys.executable,
    "-c",
    "import sys; from quillmere_tools.sweep.command import main; sys.exit(main())",
]


def rebuilt(fmu, target, config=None, extra=(), first=()):
    """The FMU with its Config.csv replaced by `config` (bytes) and members added: (ZipInfo, bytes)
    pairs in `first` before the FMU's own, in `extra` after them."""
    with (
        zipfile.ZipFile(fmu) as source,
        zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as archive,
    ):
        for info, data in first:
            archive.writestr(info, data)
        for item in source.infolist():
            data = source.read(item)
            if item.filename == fmu_archive.CONFIG_MEMBER and config is not None:
                data = config
            archive.writestr(item, data)
        for info, data in extra:
            archive.writestr(info, data)
    return target


def link(name, target):
    info = zipfile.ZipInfo(name)
    info.create_system = 3
    info.external_attr = (stat.S_IFLNK | 0o777) << 16
    return info, target


def config_of(size, default_config_path):
    """The default configuration followed by blank lines up to `size` bytes."""
    text = Path(default_config_path).read_bytes()
    return text + b"\n" * (size - len(text))


@pytest.mark.parametrize(
    "size", [MIB, MIB + 1, 64 * MIB], ids=["exactly 1 MiB", "1 MiB and a byte", "64 MiB"]
)
def test_the_fmu_s_configuration_is_inflated_no_further_than_a_byte_past_the_unit_s_cap(
    fmu_path, default_config_path, tmp_path, monkeypatch, size
):
    fmu = rebuilt(fmu_path, tmp_path / "Big.fmu", config_of(size, default_config_path))
    inflated = []
    real_open = zipfile.ZipFile.open

    def counting_open(self, name, *args, **kwargs):
        stream = real_open(self, name, *args, **kwargs)
        real_read = stream.read

        def read(n=-1):
            data = real_read(n)
            inflated.append(len(data))
            return data

        stream.read = read
        return stream

    monkeypatch.setattr(zipfile.ZipFile, "open", counting_open)
    data = fmu_archive.read_config_member(fmu)
    # As config_csv.read_bytes reads a file: the whole of it up to the cap, one byte more to show
    # that there is more, and nothing after.
    assert data == config_of(size, default_config_path)[: MIB + 1]
    assert sum(inflated) == min(size, MIB + 1)


def size_lying_member(fmu, target, config, declared):
    """The FMU with a Config.csv member whose headers claim `declared` bytes."""
    rebuilt(fmu, target, config)
    data = bytearray(target.read_bytes())
    with zipfile.ZipFile(target) as archive:
        info = archive.getinfo(fmu_archive.CONFIG_MEMBER)
    struct.pack_into("<I", data, info.header_offset + 22, declared)  # the local header
    record = data.find(b"PK\x01\x02")
    while record >= 0:  # the central directory
        (length,) = struct.unpack_from("<H", data, record + 28)
        if data[record + 46 : record + 46 + length] == info.filename.encode():
            struct.pack_into("<I", data, record + 24, declared)
        record = data.find(b"PK\x01\x02", record + 4)
    target.write_bytes(bytes(data))
    return target


def test_a_member_that_inflates_past_its_stated_size_is_refused_as_damaged(
    fmu_path, default_config_path, tmp_path
):
    fmu = size_lying_member(
        fmu_path, tmp_path / "Lying.fmu", config_of(8 * MIB, default_config_path), 1000
    )
    with pytest.raises(InputError) as error:
        fmu_archive.read_config_member(fmu)
    assert str(error.value).startswith(
        "%s!%s: cannot be read from the FMU (Bad CRC-32" % (fmu, fmu_archive.CONFIG_MEMBER)
    )


@pytest.mark.parametrize("where", ["--config", "the FMU"])
def test_a_configuration_over_the_cap_is_refused_by_the_checker_in_one_line(
    fmu_path, default_config_path, tmp_path, capsys, where
):
    data = config_of(64 * MIB, default_config_path)
    if where == "--config":
        shown = tmp_path / "Config.csv"
        shown.write_bytes(data)
        arguments = ["--fmu", fmu_path, "--config", str(shown)]
    else:
        fmu = rebuilt(fmu_path, tmp_path / "Big.fmu", data)
        shown = "%s!%s" % (fmu, fmu_archive.CONFIG_MEMBER)
        arguments = ["--fmu", str(fmu)]
    code = run_command.main(arguments + ["--out", str(tmp_path / "o")])
    lines = capsys.readouterr().err.splitlines()
    assert code == 2 and len(lines) == 1, lines
    assert lines[0].startswith(
        "quillmere-run: %s: the file is larger than the 1048576 bytes (1 MiB) the unit reads"
        % shown
    ), lines


FAULTY_FMUS = [
    (
        "a folder that is a link",
        lambda f, t: rebuilt(f, t, first=[link("resources", "/etc")]),
        "its member resources is a symbolic link; an FMU holds plain files and folders only",
    ),
    (
        "a file that is a link",
        lambda f, t: rebuilt(f, t, extra=[link("documentation/index.html", "/etc/passwd")]),
        "its member documentation/index.html is a symbolic link",
    ),
    (
        "a file and a folder of one name",
        lambda f, t: rebuilt(f, t, first=[(zipfile.ZipInfo("resources"), "x")]),
        "its member resources is both a file and a folder",
    ),
]


@pytest.mark.parametrize(
    "make, message", [c[1:] for c in FAULTY_FMUS], ids=[c[0] for c in FAULTY_FMUS]
)
def test_an_fmu_that_cannot_be_unpacked_as_made_is_refused_by_run_and_sweep(
    fmu_path, tmp_path, make, message
):
    fmu = make(fmu_path, tmp_path / "Odd.fmu")
    (tmp_path / "sweep.toml").write_text("[base]\nstep_s = 3600\n[vary]\nsetpoint_c = [23, 24]\n")
    for command in (
        [str(Path(sys.executable).with_name("quillmere-run")), "--out", str(tmp_path / "o")],
        SWEEP_COMMAND + [str(tmp_path / "sweep.toml"), "--out", str(tmp_path / "o")],
    ):
        done = subprocess.run(
            command + ["--fmu", str(fmu)], capture_output=True, text=True, timeout=120, cwd=tmp_path
        )
        assert done.returncode == 2, done.stderr
        program = "quillmere-run" if command[0].endswith("quillmere-run") else "quillmere-sweep"
        lines = done.stderr.splitlines()
        assert len(lines) == 1 and lines[0].startswith("%s: %s: %s" % (program, fmu, message)), (
            done.stderr
        )
        assert not (tmp_path / "o").exists()


def test_an_fmu_with_a_damaged_member_is_refused_when_unpacked(fmu_path, tmp_path):
    fmu = rebuilt(fmu_path, tmp_path / "Damaged.fmu")
    data = bytearray(fmu.read_bytes())
    with zipfile.ZipFile(fmu) as archive:
        info = archive.getinfo("binaries/linux64/Quillmere.so")
    start = info.header_offset + 30 + len(info.filename.encode()) + len(info.extra)
    data[start + info.compress_size // 2] ^= 0xFF
    fmu.write_bytes(bytes(data))
    with pytest.raises(InputError) as error:
        fmu_archive.unpack_fmu(fmu, tmp_path / "unit")
    assert str(error.value).startswith("%s: cannot be unpacked: a member is damaged (" % fmu)


# ---- the bound on what an FMU unpacks to --------------------------------------------------

GIB = 1024 * MIB


class _Zeros:
    """A stand-in for zipfile's deflate compressor that gives, for each mebibyte of zeros it is
    handed, the same few kilobytes of deflate data (blocks that start afresh after a full flush,
    so that any number of them in a row inflate to that many mebibytes of zeros)."""

    _compressor = zlib.compressobj(1, zlib.DEFLATED, -15)
    CHUNK = _compressor.compress(bytes(MIB)) + _compressor.flush(zlib.Z_FULL_FLUSH)
    END = _compressor.flush()

    def compress(self, data):
        assert data == bytes(MIB)
        return self.CHUNK

    def flush(self):
        return self.END


def with_zeros_member(fmu, target, name, size, monkeypatch):
    """The FMU with a member `name` of `size` bytes of zeros (a whole number of MiB), stated as
    such in its headers, written in well under a second whatever its size."""
    rebuilt(fmu, target)
    with monkeypatch.context() as patch:
        patch.setattr(zipfile, "_get_compressor", lambda *args, **kwargs: _Zeros())
        with zipfile.ZipFile(target, "a", zipfile.ZIP_DEFLATED) as archive:
            info = zipfile.ZipInfo(name)
            info.compress_type = zipfile.ZIP_DEFLATED
            with archive.open(info, "w", force_zip64=True) as stream:
                block = bytes(MIB)
                for _ in range(size // MIB):
                    stream.write(block)
    with zipfile.ZipFile(target) as archive:
        assert archive.getinfo(name).file_size == size
        with archive.open(name) as stream:  # a sound member: its first mebibytes inflate
            assert stream.read(2 * MIB) == bytes(min(size, 2 * MIB))
    return target


def test_an_fmu_that_would_unpack_to_gigabytes_is_refused_by_run_and_sweep_with_its_figures(
    fmu_path, tmp_path, monkeypatch
):
    fmu = with_zeros_member(
        fmu_path, tmp_path / "Junk.fmu", "resources/junk.bin", 3 * GIB, monkeypatch
    )
    assert fmu.stat().st_size < 32 * MIB
    own = sum(i.file_size for i in zipfile.ZipFile(fmu_path).infolist())
    total = 3 * GIB + own  # 3 GiB and the FMU's own 1.5 MB: 3.00 GiB to two places
    (tmp_path / "sweep.toml").write_text("[base]\nstep_s = 3600\n[vary]\nsetpoint_c = [23, 24]\n")
    (tmp_path / "tmp").mkdir()
    for command in (
        [str(Path(sys.executable).with_name("quillmere-run")), "--out", str(tmp_path / "o")],
        SWEEP_COMMAND + [str(tmp_path / "sweep.toml"), "--out", str(tmp_path / "o")],
    ):
        done = subprocess.run(
            command + ["--fmu", str(fmu)],
            capture_output=True,
            text=True,
            timeout=120,
            cwd=tmp_path,
            env=dict(os.environ, TMPDIR=str(tmp_path / "tmp")),
        )
        program = "quillmere-run" if command[0].endswith("quillmere-run") else "quillmere-sweep"
        assert done.returncode == 2, done.stderr
        assert done.stderr.splitlines() == [
            "%s: %s: its members inflate to 3.00 GiB (%d bytes) (resources/junk.bin alone "
            "3 GiB (3221225472 bytes)), more than the 256 MiB (268435456 bytes) an FMU may "
            "unpack to; it is not unpacked" % (program, fmu, total)
        ]
        assert not (tmp_path / "o").exists() and os.listdir(tmp_path / "tmp") == []


@pytest.mark.parametrize(
    "room, unpacked", [(0, True), (-1, False)], ids=["exactly at the bound", "a byte over"]
)
def test_the_bound_on_unpacking_counts_every_member_to_the_byte(
    fmu_path, tmp_path, monkeypatch, room, unpacked
):
    fmu = with_zeros_member(
        fmu_path, tmp_path / "Extra.fmu", "resources/extra.bin", 2 * MIB, monkeypatch
    )
    total = sum(i.file_size for i in zipfile.ZipFile(fmu).infolist())
    monkeypatch.setattr(fmu_archive, "MAX_UNPACKED_BYTES", total + room)
    if unpacked:
        unit = fmu_archive.unpack_fmu(fmu, tmp_path / "unit")
        assert (unit / "resources" / "extra.bin").stat().st_size == 2 * MIB
    else:
        with pytest.raises(InputError, match="its members inflate to .* it is not unpacked"):
            fmu_archive.unpack_fmu(fmu, tmp_path / "unit")
        assert not (tmp_path / "unit").exists()
