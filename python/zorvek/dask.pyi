# Types of zorvek.dask.
from typing import Any, Iterable, Optional

from . import Record, _Path

def scan(
    paths: Any, client: Optional[Any] = ..., partitions: Optional[int] = ..., **options: Any
) -> list[Record]: ...
def merge(shards: Iterable[Iterable[Record]]) -> list[Record]: ...
