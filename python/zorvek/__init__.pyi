# Types of the zorvek package.
import os
from typing import Any, Iterable, Iterator, Optional, Tuple, Union

from ._zorvek import Format as Format
from ._zorvek import Identification as Identification
from ._zorvek import __version__ as __version__
from ._zorvek import formats as formats
from ._zorvek import identify as identify
from ._zorvek import walk_order_key as walk_order_key

_Path = Union[str, bytes, os.PathLike[str], os.PathLike[bytes]]
Record = dict[str, Any]

def identify_path(path: _Path) -> Identification: ...
def scan(
    paths: Union[_Path, Iterable[_Path]] = ...,
    *,
    jobs: int = ...,
    follow: bool = ...,
    exclude: Union[str, bytes, Iterable[Union[str, bytes]]] = ...,
    one_file_system: bool = ...,
    files_from: Optional[_Path] = ...,
    null: bool = ...,
    hash: Optional[str] = ...,
    inside: bool = ...,
    max_depth: int = ...,
    max_members: int = ...,
    max_records: int = ...,
    max_member_bytes: int = ...,
    max_container_bytes: int = ...,
    max_seconds: float = ...,
    verify: bool = ...,
    second_opinion: bool = ...,
    shard: Optional[Tuple[int, int]] = ...,
) -> Iterator[Record]: ...
