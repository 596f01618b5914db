"""A zorvek scan as Dask tasks, on whatever cluster a client points at.

    >>> from distributed import Client
    >>> import zorvek.dask
    >>> client = Client("tcp://scheduler:8786")
    >>> records = zorvek.dask.scan(["/srv/mirror"], client, partitions=64, inside=True)

Each task scans one shard (zorvek.scan(..., shard=(i, n))), so every worker
must reach the paths under the same names and import zorvek. The shards'
records come back merged into walk order: the records of the unsharded scan.
"""

import base64
import heapq

import zorvek

__all__ = ["scan"]


def scan(paths, client=None, partitions=None, **options):
    """Scans `paths` as `partitions` Dask tasks; returns the list of records.

    client: a distributed.Client; None takes the current default client, or
    starts a local cluster for this one call. partitions: the number of
    shards, one task each (default: the cluster's worker threads). Each task
    is one reader (jobs=1) unless `jobs` says otherwise; the other options
    are those of zorvek.scan().
    """
    if "shard" in options:
        raise TypeError("zorvek.dask.scan() makes the shards itself: no shard option")
    if isinstance(paths, (str, bytes)) or not hasattr(paths, "__iter__"):
        paths = [paths]
    paths = list(paths)
    options.setdefault("jobs", 1)

    own_client = None
    if client is None:
        from distributed import Client, default_client

        try:
            client = default_client()
        except ValueError:
            client = own_client = Client()
    try:
        if partitions is None:
            partitions = max(1, sum(client.nthreads().values()))
        if partitions < 1:
            raise ValueError("partitions must be at least 1")
        # pure=False: the files may have changed since an earlier scan.
        futures = client.map(
            _scan_shard,
            range(1, partitions + 1),
            paths=paths,
            count=partitions,
            options=options,
            pure=False,
        )
        shards = client.gather(futures)
    finally:
        if own_client is not None:
            own_client.close()
    return merge(shards)


def _scan_shard(index, paths, count, options):
    return list(zorvek.scan(paths, shard=(index, count), **options))


def merge(shards):
    """Merges lists of records, each in walk order, into one list in walk order.

    A file's record and its members' records stay together. The order is the
    walk's: by the index of the PATH argument, then the path component by
    component, each compared as bytes ("a/b/c" before "a/b-d").
    """
    merged = heapq.merge(*(_groups(records) for records in shards), key=lambda keyed: keyed[0])
    return [record for _, group in merged for record in group]


def _groups(records):
    key, group = None, []
    for record in records:
        if record.get("depth", 0) == 0:
            if group:
                yield key, group
            key, group = _walk_key(record), []
        group.append(record)
    if group:
        yield key, group


def _walk_key(record):
    if "path_base64" in record:
        path = base64.b64decode(record["path_base64"])
    else:
        path = record["path"].encode("utf-8")
    return record["arg"], zorvek.walk_order_key(path)
