"""zorvek.dask.scan() on a local cluster of worker processes."""

import logging
import os
import pathlib
import tempfile
import unittest

from distributed import Client, LocalCluster

import zorvek.dask
from scan_tree import command_records, make_tree


class DaskScan(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory()
        cls.tree = make_tree(pathlib.Path(cls.scratch.name) / "tree")
        cls.paths = [cls.tree / "z", cls.tree, cls.tree / "missing"]
        # Worker processes of their own: each imports zorvek through the
        # PYTHONPATH it inherits.
        cls.cluster = LocalCluster(
            n_workers=3,
            processes=True,
            threads_per_worker=1,
            dashboard_address=None,
            silence_logs=logging.ERROR,
        )
        cls.client = Client(cls.cluster)

    @classmethod
    def tearDownClass(cls):
        cls.client.close()
        cls.cluster.close()
        cls.scratch.cleanup()

    def test_the_records_of_the_unsharded_command(self):
        for options, flags in [({}, []), ({"inside": True, "hash": "sha1"}, ["--inside", "--hash", "sha1"])]:
            expected = command_records([*flags, *map(os.fsencode, self.paths)])
            for partitions in (None, 1, 2, 7):
                with self.subTest(options=options, partitions=partitions):
                    records = zorvek.dask.scan(self.paths, self.client, partitions, **options)
                    self.assertEqual(records, expected)

    def test_the_tasks_run_on_the_workers(self):
        pids = set(self.client.run(os.getpid).values())
        self.assertEqual(len(pids), 3)
        self.assertNotIn(os.getpid(), pids)
        futures = self.client.map(
            zorvek.dask._scan_shard, [1, 2, 3], paths=[self.tree], count=3, options={}, pure=False
        )
        shards = self.client.gather(futures)
        self.assertTrue(all(shards), "every shard of this tree holds records")
        self.assertEqual(zorvek.dask.merge(shards), command_records([os.fsencode(self.tree)]))

    def test_the_current_client_when_none_is_given(self):
        with self.client.as_current():
            records = zorvek.dask.scan(self.tree / "a/b")
        self.assertEqual(records, command_records([os.fsencode(self.tree / "a/b")]))

    def test_no_shard_option(self):
        with self.assertRaises(TypeError):
            zorvek.dask.scan(self.paths, self.client, 2, shard=(1, 2))


class Merge(unittest.TestCase):
    def test_walk_order_with_members_behind_their_container(self):
        def record(path, arg=0, **more):
            return {"path": path, "arg": arg, **more}

        member = record("a/b.zip#X", depth=1)
        shards = [
            [record("a/b-d"), record("c", arg=1)],
            [record("a/b/z"), record("a/b.zip"), member],
            # "a/\xff" as the path's raw bytes, "a/\ufffd" as its text.
            [record("a/\ufffd", path_base64="YS//")],
        ]
        merged = zorvek.dask.merge(shards)
        self.assertEqual(
            [r["path"] for r in merged], ["a/b/z", "a/b-d", "a/b.zip", "a/b.zip#X", "a/\ufffd", "c"]
        )


if __name__ == "__main__":
    unittest.main()
