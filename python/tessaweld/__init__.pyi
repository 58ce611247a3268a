"""Types of the tessaweld package, for editors and type checkers."""
import os
from typing import Any, Dict, Iterable, List, Literal, Optional, Sequence, Tuple, Union, overload

import numpy as np
import numpy.typing as npt

__version__: str
MAX_VERTEX_COUNT: int
MAX_TEXT_LENGTH: int
OPAQUE_FIELDS: Tuple[str, ...]

Path = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]
ArrayLike = npt.ArrayLike

class FormatError(ValueError):
    reason: str
    filename: str
    def __init__(self, reason: str, filename: str) -> None: ...

class RefusedError(ValueError):
    kind: str
    files: List[str]
    input: Optional[int]
    map_counts: Optional[Tuple[int, int]]
    position: Optional[int]
    types: Optional[Tuple[int, int]]
    vertex_sum: Optional[int]
    def __init__(self, sentence: str, kind: str, files: Iterable[str], input: Optional[int] = ...,
                 map_counts: Optional[Tuple[int, int]] = ..., position: Optional[int] = ...,
                 types: Optional[Tuple[int, int]] = ..., vertex_sum: Optional[int] = ...) -> None: ...

class RoundingWarning(UserWarning): ...
class StructureWarning(UserWarning): ...
class TextWarning(UserWarning): ...

class SMPMap:
    type: int
    name: str
    text1: str
    @property
    def values(self) -> npt.NDArray[np.float32]: ...
    @property
    def raw(self) -> npt.NDArray[np.uint32]: ...
    @property
    def file(self) -> SMPFile: ...
    type_three_words: bytes
    word1: bytes
    byte1: bytes
    word2: bytes
    word3: bytes
    word4: bytes
    word5: bytes
    word6: bytes
    word7: bytes
    word8: bytes
    triple1: bytes
    triple2: bytes
    triple3: bytes
    triple4: bytes
    byte2: bytes
    word9: bytes

class SMPFile:
    version: int
    surface: str
    @property
    def vertex_count(self) -> int: ...
    @property
    def path(self) -> Optional[str]: ...
    @property
    def maps(self) -> List[SMPMap]: ...
    def save(self, path: Path, force: bool = ...) -> str: ...
    def to_nibabel(self, structure: Optional[str] = ...) -> Any: ...
    def view(self, path: Path, meshes: Iterable[Path] = ..., maps: Optional[Iterable[int]] = ...,
             force: bool = ...) -> str: ...

def load(path: Path) -> SMPFile: ...
def new(vertex_count: int, maps: Sequence[ArrayLike], like: Optional[SMPFile] = ...) -> SMPFile: ...
def info(path: Path, stats: bool = ...) -> Dict[str, Any]: ...
def merge(inputs: Iterable[Path], output: Path, force: bool = ..., surface: Optional[str] = ...) -> str: ...
def split(merged: Path, outputs: Iterable[Path], at: Optional[Union[int, Iterable[int]]] = ...,
          like: Optional[Iterable[Path]] = ..., force: bool = ...) -> List[str]: ...
def view(smps: Union[SMPFile, Path, Iterable[Union[SMPFile, Path]]], output: Path, meshes: Iterable[Path] = ...,
         maps: Optional[Iterable[int]] = ..., force: bool = ...) -> str: ...
def export_gifti(smp: Union[SMPFile, Path], output: Path, encoding: str = ..., intent: str = ...,
                 structure: Optional[str] = ..., force: bool = ...) -> str: ...
def import_gifti(path: Path, like: Optional[Union[SMPFile, Path]] = ..., type: int = ...,
                 allow_external_anywhere: bool = ..., label_keys: bool = ...) -> SMPFile: ...
def export_cifti(smps: Union[SMPFile, Path, Iterable[Union[SMPFile, Path]]], output: Path,
                 structures: Optional[Sequence[str]] = ..., at: Optional[int] = ..., force: bool = ...) -> str: ...
@overload
def import_cifti(path: Path, like: Optional[Union[SMPFile, Path]] = ..., type: int = ...,
                 merge: Literal[False] = ..., label_keys: bool = ...) -> List[SMPFile]: ...
@overload
def import_cifti(path: Path, like: Optional[Union[SMPFile, Path]], type: int, merge: Literal[True],
                 label_keys: bool = ...) -> SMPFile: ...
@overload
def import_cifti(path: Path, like: Optional[Union[SMPFile, Path]] = ..., type: int = ..., *,
                 merge: Literal[True], label_keys: bool = ...) -> SMPFile: ...
