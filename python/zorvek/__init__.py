"""zorvek: which archive format a file is in.

    >>> import zorvek
    >>> found = zorvek.identify_path("examples/hello.zip")
    >>> found.format, found.code, found.kind
    ('ZIP', 2, 'archive')
    >>> for record in zorvek.scan(["mirror"], inside=True, hash="sha256"):
    ...     print(record["path"], record["status"], record["format"])

identify() and identify_path() answer as the zorvek command does for one
file; scan() yields the records of zorvek-scan --format jsonl, as dicts, in
walk order. zorvek.dask runs a scan as Dask tasks.
"""

import json
import os

from . import _zorvek
from ._zorvek import Format, Identification, __version__, formats, identify, walk_order_key

__all__ = [
    "Format",
    "Identification",
    "__version__",
    "formats",
    "identify",
    "identify_path",
    "scan",
    "walk_order_key",
]

_DEFAULTS = _zorvek._scan_defaults


def identify_path(path):
    """Identifies the file at `path` (str, bytes or os.PathLike).

    As the zorvek command: a path that names nothing, or no regular file (a
    directory, a FIFO), gives status "error" with code 253 (File not found);
    a file that cannot be read, code 252.
    """
    return _zorvek._identify_path(os.fsencode(path))


def scan(
    paths=(),
    *,
    jobs=_DEFAULTS["jobs"],
    follow=_DEFAULTS["follow"],
    exclude=(),
    one_file_system=_DEFAULTS["one_file_system"],
    files_from=None,
    null=_DEFAULTS["null"],
    hash=None,
    inside=_DEFAULTS["inside"],
    max_depth=_DEFAULTS["max_depth"],
    max_members=_DEFAULTS["max_members"],
    max_records=_DEFAULTS["max_records"],
    max_member_bytes=_DEFAULTS["max_member_bytes"],
    max_container_bytes=_DEFAULTS["max_container_bytes"],
    max_seconds=_DEFAULTS["max_seconds"],
    verify=_DEFAULTS["verify"],
    second_opinion=_DEFAULTS["second_opinion"],
    shard=None,
):
    """Scans files and trees as zorvek-scan does; yields one dict per record.

    `paths`: a path or a list of paths (str, bytes or os.PathLike), walked
    depth first in byte order; or none, with files_from. The records are those of
    `zorvek-scan --format jsonl` with the same options, parsed by json (the
    records only: the run's identity, the command's first line, is not one).

    Options (each as the command's option of that name):
      jobs=N                  readers (0, the default: the number of online CPUs)
      follow=True             -L: follow symbolic links
      exclude=[GLOB, ...]     skip files and directories whose name matches
      one_file_system=True    stay on the file system of each path
      files_from=PATH, null=True   the paths listed in a file ("-": stdin)
      hash="sha256"|"sha1"|"md5"
      inside=True, max_depth=, max_members=, max_records=,
      max_member_bytes=, max_container_bytes=, max_seconds=   members of containers
      verify=True             evidence for each answer
      second_opinion=True     libmagic's magic_mime and magic of recognized records
      shard=(I, N)            only shard I of N (1 <= I <= N)

    Files are read on threads of their own, without the GIL. Leaving the
    iteration early (break, close(), or dropping the generator) stops the
    scan.
    """
    if isinstance(paths, (str, bytes, os.PathLike)):
        paths = [paths]
    if files_from is not None:
        files_from = os.fsencode(files_from)
    if isinstance(exclude, (str, bytes)):
        exclude = [exclude]
    options = {
        "jobs": jobs,
        "follow": follow,
        "exclude": [os.fsencode(glob) for glob in exclude],
        "one_file_system": one_file_system,
        "files_from": files_from,
        "null": null,
        "hash": hash,
        "inside": inside,
        "max_depth": max_depth,
        "max_members": max_members,
        "max_records": max_records,
        "max_member_bytes": max_member_bytes,
        "max_container_bytes": max_container_bytes,
        "max_seconds": max_seconds,
        "verify": verify,
        "second_opinion": second_opinion,
        "shard": shard,
    }
    run = _zorvek._Scan([os.fsencode(path) for path in paths], options)
    return _records(run)


def _records(run):
    try:
        while True:
            batch = run.next_batch()
            if not batch:
                return
            for line in batch:
                yield json.loads(line)
    finally:
        run.close()
