"""A small real tree for the scan tests, and zorvek-scan's records of it."""

import json
import os
import pathlib
import shutil
import subprocess

SOURCE = pathlib.Path(os.environ["ZORVEK_SOURCE_DIR"])
ZORVEK_SCAN = os.environ["ZORVEK_SCAN_BINARY"]

# Archives made by real archivers (examples/make.sh, tests/fixtures/*/make.sh).
ARCHIVES = sorted(
    path
    for folder in ("examples", "tests/fixtures/archives", "tests/fixtures/exe")
    for path in (SOURCE / folder).iterdir()
    if path.is_file()
)


def command_environment():
    """The environment for the commands: a sanitizer build preloads its
    runtime into python3, which the commands link themselves."""
    return {name: value for name, value in os.environ.items() if name != "LD_PRELOAD"}


def make_tree(root):
    """Fills `root` with the archives in a few directories, and some traps
    of the walk order: "b" before "b-d" although '-' sorts before '/', a
    name that is not UTF-8, a link, an empty file and an empty directory."""
    root = pathlib.Path(root)
    places = ["a", "a/b", "a/b-d", "a/b/c", "z"]
    for place in places:
        (root / place).mkdir(parents=True)
    for i, archive in enumerate(ARCHIVES):
        shutil.copyfile(archive, root / places[i % len(places)] / archive.name)
    (root / "a/b/empty").write_bytes(b"")
    (root / "a/empty-dir").mkdir()
    os.symlink("../a/b/c", root / "z/link-to-c")
    with open(os.fsencode(root / "z") + b"/caf\xe9.zip", "wb") as out:
        out.write((SOURCE / "examples/hello.zip").read_bytes())
    return root


def command_records(arguments):
    """The records of `zorvek-scan --format jsonl ARGUMENTS`, parsed by json
    (the run's identity, the first line, is not a record: it has no status)."""
    run = subprocess.run(
        [ZORVEK_SCAN, "--format", "jsonl", *arguments],
        capture_output=True,
        env=command_environment(),
        check=False,
    )
    if run.returncode not in (0, 1):
        raise AssertionError(f"zorvek-scan {arguments}: {run.returncode}: {run.stderr!r}")
    lines = [json.loads(line) for line in run.stdout.splitlines()]
    return [record for record in lines if "status" in record]
