"""zorvek.identify(), identify_path() and formats() against the zorvek command."""

import os
import pathlib
import re
import subprocess
import tempfile
import unittest

import zorvek
from scan_tree import command_environment

SOURCE = pathlib.Path(os.environ["ZORVEK_SOURCE_DIR"])
ZORVEK = os.environ["ZORVEK_BINARY"]

# Real archives made by real archivers, and a few files that are none.
SAMPLES = sorted(
    path
    for folder in ("examples", "tests/fixtures/archives", "tests/fixtures/exe")
    for path in (SOURCE / folder).iterdir()
    if path.is_file()
)


def command_answer(path):
    """The zorvek command's result text for one file, and its exit code."""
    run = subprocess.run(
        [ZORVEK, os.fsencode(path)], capture_output=True, env=command_environment(), check=False
    )
    line = run.stdout.decode("utf-8", "replace").strip()
    # "<absolute path> - Recognized as ...", or an error line on its own.
    return line.rpartition(" - ")[2], run.returncode


class IdentifyPath(unittest.TestCase):
    def test_agrees_with_the_command_on_real_files(self):
        self.assertGreater(len(SAMPLES), 20)
        for path in SAMPLES:
            with self.subTest(path=path.name):
                found = zorvek.identify_path(path)
                text, code = command_answer(path)
                self.assertEqual(str(found), text)
                self.assertEqual(found.code, code)
                self.assertEqual(bool(found), found.status == "recognized")

    def test_fields_of_a_recognized_file(self):
        found = zorvek.identify_path(SOURCE / "examples/hello.zip")
        self.assertEqual(
            (found.status, found.format, found.code, found.description, found.kind, found.error),
            ("recognized", "ZIP", 2, "ZIP archive", "archive", None),
        )
        self.assertEqual(found.basis, "header: 50 4B 03 04 at offset 0")

    def test_files_that_are_not_archives_or_not_there(self):
        with tempfile.TemporaryDirectory() as scratch:
            scratch = pathlib.Path(scratch)
            (scratch / "empty").write_bytes(b"")
            (scratch / "text").write_bytes(b"just some words\n")
            os.mkfifo(scratch / "fifo")
            # str, bytes and os.PathLike, and a name that is not UTF-8.
            odd = os.fsencode(scratch) + b"/caf\xe9.zip"
            with open(odd, "wb") as out:
                out.write((SOURCE / "examples/hello.zip").read_bytes())
            cases = [
                (str(scratch / "empty"), "not_recognized", 255),
                (scratch / "text", "not_recognized", 255),
                (odd, "recognized", 2),
                (scratch / "missing", "error", 253),
                (scratch, "error", 253),
                (scratch / "fifo", "error", 253),
                (scratch / "text" / "below-a-file", "error", 253),
            ]
            # A NUL would name the zip before it: refused as open() refuses it.
            for bad in (str(scratch) + "/caf\0.txt", odd + b"\0.txt"):
                with self.subTest(path=bad), self.assertRaisesRegex(ValueError, "embedded null byte"):
                    zorvek.identify_path(bad)
            for path, status, code in cases:
                with self.subTest(path=path):
                    found = zorvek.identify_path(path)
                    self.assertEqual((found.status, found.code), (status, code))
                    self.assertEqual(command_answer(path), (str(found), code))
                    if status != "recognized":
                        self.assertEqual(
                            (found.format, found.description, found.kind, found.basis),
                            (None, None, None, None),
                        )


class Identify(unittest.TestCase):
    def test_bytes_in_memory_answer_as_the_file_does(self):
        for path in SAMPLES:
            with self.subTest(path=path.name):
                on_disk = zorvek.identify_path(path)
                data = path.read_bytes()
                for view in (data, bytearray(data), memoryview(data)):
                    found = zorvek.identify(view)
                    self.assertEqual(
                        (found.status, found.format, found.code, found.basis),
                        (on_disk.status, on_disk.format, on_disk.code, on_disk.basis),
                    )

    def test_short_and_odd_buffers(self):
        self.assertEqual(zorvek.identify(b"").status, "not_recognized")
        self.assertEqual(zorvek.identify(b"PK").status, "not_recognized")
        self.assertEqual(zorvek.identify(b"PK\x03\x04").format, "ZIP")
        # A file's bytes from the middle of a larger buffer.
        data = b"xx" + (SOURCE / "examples/hello.arj").read_bytes()
        self.assertEqual(zorvek.identify(memoryview(data)[2:]).format, "ARJ")
        with self.assertRaises((ValueError, BufferError, TypeError)):
            zorvek.identify(memoryview(b"PK\x03\x04PK\x03\x04")[::2])
        with self.assertRaises(TypeError):
            zorvek.identify("PK\x03\x04")


class Formats(unittest.TestCase):
    def test_the_catalogue_is_the_help_screen_s(self):
        run = subprocess.run([ZORVEK], capture_output=True, env=command_environment(), check=False)
        help_text = run.stdout.decode("ascii")
        listed = [
            (int(code), name, description)
            for code, name, description in re.findall(
                r"(\d+) - \[ *([^\]]+)\] (.+?)(?=  +\d+ - \[|\s*$)", help_text, re.MULTILINE
            )
        ]
        catalogue = [(f.code, f.short_name, f.description) for f in zorvek.formats()]
        self.assertEqual(catalogue, listed)
        self.assertEqual(len(catalogue), 92)

    def test_kinds_follow_the_two_tables(self):
        kinds = {f.code: f.kind for f in zorvek.formats()}
        self.assertEqual(set(kinds), set(range(1, 66)) | set(range(101, 128)))
        for code, kind in kinds.items():
            self.assertEqual(kind, "archive" if code <= 65 else "self-extractor", code)


if __name__ == "__main__":
    unittest.main()
