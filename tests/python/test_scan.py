"""zorvek.scan() against zorvek-scan on the same tree."""

import gc
import os
import pathlib
import tempfile
import time
import unittest

import zorvek
from scan_tree import ZORVEK_SCAN, command_environment, command_records, make_tree

# Each option of scan() beside the command's spelling of it.
OPTION_CASES = [
    ({}, []),
    ({"jobs": 1}, ["-j", "1"]),
    ({"jobs": 7}, ["-j", "7"]),
    ({"inside": True, "hash": "sha256", "verify": True}, ["--inside", "--hash", "sha256", "--verify"]),
    ({"hash": "md5"}, ["--hash", "md5"]),
    ({"follow": True, "exclude": ["*.gz", "c"]}, ["-L", "--exclude", "*.gz", "--exclude", "c"]),
    ({"exclude": "hello.*", "one_file_system": True}, ["--exclude", "hello.*", "--one-file-system"]),
    (
        {"inside": True, "max_depth": 1, "max_members": 1, "max_member_bytes": 100},
        ["--inside", "--max-depth", "1", "--max-members", "1", "--max-member-bytes", "100"],
    ),
    ({"inside": True, "shard": (2, 3)}, ["--inside", "--shard", "2/3"]),
]


def thread_count():
    return len(os.listdir("/proc/self/task"))


class Scan(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory()
        cls.tree = make_tree(pathlib.Path(cls.scratch.name) / "tree")
        # A tree, one of its directories again, and a path that is not there.
        cls.paths = [cls.tree, cls.tree / "z", cls.tree / "missing"]

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def test_records_are_the_command_s_for_every_option(self):
        plain = command_records([os.fsencode(p) for p in self.paths])
        self.assertGreater(len(plain), 30)
        for options, flags in OPTION_CASES:
            with self.subTest(options=options):
                records = list(zorvek.scan(self.paths, **options))
                expected = command_records([*flags, *map(os.fsencode, self.paths)])
                self.assertEqual(records, expected)
                if "jobs" not in options and options:
                    self.assertNotEqual(records, plain, "the option changes nothing here")

    def test_help_shows_every_option_with_the_command_s_default(self):
        import inspect

        parameters = inspect.signature(zorvek.scan).parameters
        for options, _ in OPTION_CASES:
            for name in options:
                self.assertIs(parameters[name].kind, inspect.Parameter.KEYWORD_ONLY, name)
        self.assertEqual(parameters["max_depth"].default, 4)
        self.assertEqual(parameters["max_seconds"].default, 30.0)
        with self.assertRaises(TypeError):
            zorvek.scan(self.paths, colour=True)

    def test_the_version_is_the_command_s(self):
        import subprocess

        version = subprocess.run(
            [ZORVEK_SCAN, "--version"],
            capture_output=True,
            text=True,
            check=True,
            env=command_environment(),
        ).stdout.split()
        self.assertEqual(version, ["zorvek-scan", zorvek.__version__])

    def test_a_single_path_and_a_list_of_paths(self):
        self.assertEqual(list(zorvek.scan(str(self.tree))), list(zorvek.scan([self.tree])))

    def test_listed_paths(self):
        listed = pathlib.Path(self.scratch.name) / "list"
        listed.write_bytes(b"\0".join(map(os.fsencode, self.paths)) + b"\0")
        records = list(zorvek.scan(files_from=listed, null=True))
        self.assertEqual(records, command_records(["--files-from", listed, "--null"]))
        self.assertEqual(records, list(zorvek.scan(self.paths)))

    def test_bad_options(self):
        cases = [
            ({"colour": True}, TypeError),
            ({"hash": "crc32"}, ValueError),
            ({"jobs": -1}, ValueError),
            ({"jobs": "2"}, TypeError),
            ({"max_depth": 0}, ValueError),
            ({"max_members": 0}, ValueError),
            ({"max_seconds": 0}, ValueError),
            ({"jobs": 2**70}, ValueError),
            ({"max_members": 2**64}, ValueError),
            ({"follow": "no"}, TypeError),
            ({"inside": None}, TypeError),
            ({"max_seconds": "1"}, TypeError),
            ({"hash": 1}, TypeError),
            ({"exclude": [b"a\0b"]}, ValueError),
            ({"shard": "1/4"}, TypeError),
            ({"shard": (1, 2, 3)}, ValueError),
            ({"shard": (4, 3)}, ValueError),
            ({"shard": (1, 0)}, ValueError),
            ({"shard": (-1, 3)}, ValueError),
            ({"null": True}, ValueError),  # without files_from
            ({"files_from": "list"}, ValueError),  # and paths too
        ]
        for options, error in cases:
            with self.subTest(options=options), self.assertRaises(error):
                zorvek.scan([self.tree], **options)
        with self.assertRaises(ValueError):
            zorvek.scan([])
        # An embedded NUL would cut the path short: refused as open() refuses it.
        for bad in (str(self.tree) + "\0evil", os.fsencode(self.tree) + b"\0evil"):
            with self.subTest(path=bad), self.assertRaisesRegex(ValueError, "embedded null byte"):
                zorvek.scan([bad])
        with self.assertRaisesRegex(ValueError, "embedded null byte"):
            zorvek.scan(files_from=str(self.tree) + "\0list")

    def test_shard_zero_is_the_last_shard(self):
        self.assertEqual(
            list(zorvek.scan([self.tree], shard=(0, 3))), list(zorvek.scan([self.tree], shard=(3, 3)))
        )

    def test_a_list_that_cannot_be_read_is_raised_after_the_records(self):
        scan = zorvek.scan(files_from=pathlib.Path(self.scratch.name) / "no-such-list")
        with self.assertRaises(ValueError):
            list(scan)


class StopEarly(unittest.TestCase):
    """Leaving the iteration stops the scan and its threads."""

    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory()
        root = pathlib.Path(cls.scratch.name)
        for d in range(20):
            (root / f"d{d:02}").mkdir()
            for f in range(300):
                (root / f"d{d:02}" / f"f{f:03}").write_bytes(b"PK\x03\x04" + bytes(40))
        cls.root = root

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def assert_stops(self, leave):
        before = thread_count()
        held = [zorvek.scan([self.root], jobs=4)]
        first = [next(held[0]) for _ in range(5)]
        self.assertEqual(first[0]["path"], str(self.root / "d00/f000"))
        self.assertGreater(thread_count(), before)
        started = time.monotonic()
        leave(held)
        self.assertLess(time.monotonic() - started, 10)
        # A joined thread may still be closing its table of descriptors for
        # a moment before the kernel lets it go.
        deadline = time.monotonic() + 2
        while thread_count() != before and time.monotonic() < deadline:
            time.sleep(0.01)
        self.assertEqual(thread_count(), before)

    def test_close(self):
        self.assert_stops(lambda held: held[0].close())

    def test_dropping_the_generator(self):
        def drop(held):
            held.clear()
            gc.collect()

        self.assert_stops(drop)

    def test_break(self):
        def leave_a_loop(held):
            for count, _ in enumerate(held[0]):
                if count == 100:
                    break
            held.clear()

        self.assert_stops(leave_a_loop)

    def test_a_whole_run(self):
        records = list(zorvek.scan([self.root], jobs=3))
        self.assertEqual(len(records), 6000)
        self.assertEqual({r["format"] for r in records}, {"ZIP"})


if __name__ == "__main__":
    unittest.main()
