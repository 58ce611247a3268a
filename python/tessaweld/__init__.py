"""SMP surface-map files in Python, read, checked, saved, merged and split by
Tessaweld's own engine, with each map's values as a numpy array.

    >>> import tessaweld
    >>> smp = tessaweld.load("lh.smp")
    >>> smp.vertex_count, [m.name for m in smp.maps]
    >>> values = smp.maps[0].values          # float32, a view of the file's block
    >>> tessaweld.merge(["lh.smp", "rh.smp"], "both.smp")
    >>> tessaweld.split("both.smp", ["lh2.smp", "rh2.smp"], like=["lh.smp", "rh.smp"])

A refusal (files that cannot be merged or split as asked) raises
RefusedError, a file that is no readable SMP file FormatError (both
ValueErrors), a failure of the system an OSError with its errno and filename.
An export's structure taken from the SMP file's surface file name, or none,
is told as a StructureWarning; a text longer than an SMP file keeps, cut as
it was read, as a TextWarning.
"""
import json
import os
import warnings

from . import _tessaweld
from ._tessaweld import MAX_TEXT_LENGTH, MAX_VERTEX_COUNT, OPAQUE_FIELDS, SMPFile, SMPMap, __version__, load, new

__all__ = ["load", "new", "info", "merge", "split", "export_gifti", "import_gifti", "export_cifti", "import_cifti",
           "view",
           "SMPFile", "SMPMap", "FormatError", "RefusedError", "RoundingWarning", "StructureWarning",
           "TextWarning", "MAX_VERTEX_COUNT", "MAX_TEXT_LENGTH", "OPAQUE_FIELDS", "__version__"]


class FormatError(ValueError):
    """A file that is no readable SMP file: it ends before its header, maps or
    values do, holds a count out of bounds, or its version field is -1; or a
    GIFTI or CIFTI-2 file that cannot be imported: not of its format, its data
    unreadable, or maps that no SMP file can hold.

    reason: what is wrong, as the command-line tool says it;
    filename: the file."""

    def __init__(self, reason, filename):
        super().__init__(reason, filename)
        self.reason = reason
        self.filename = filename

    def __str__(self):
        return "%s: %s" % (self.filename, self.reason)


class RefusedError(ValueError):
    """Files that cannot be merged or split as asked; nothing was written.

    str(error) is the command-line tool's sentence, which counts maps from 1
    as the tool does; the fields count from 0, as Python does. Only the
    fields of the refusal's kind are set, the others are None:
      kind:        "mapCount", "mapType", "tooManyVertices", "partsTooLarge",
                   "partsDiffer" or "inputChanged"
      files:       the files concerned, as given (for a split the merged file
                   first, then the templates)
      input:       the position in files (from 0) of the one that disagrees
                   or changed (mapCount, mapType, inputChanged)
      map_counts:  (the first file's map count, that one's) (mapCount)
      position:    the map position (from 0) where the types differ (mapType)
      types:       (the first file's type there, that one's) (mapType)
      vertex_sum:  the vertex count the merge or the parts would have
                   (tooManyVertices, partsTooLarge, partsDiffer)
    """

    def __init__(self, sentence, kind, files, input=None, map_counts=None, position=None, types=None,
                 vertex_sum=None):
        super().__init__(sentence)
        self.kind = kind
        self.files = list(files)
        self.input = input
        self.map_counts = map_counts
        self.position = position
        self.types = types
        self.vertex_sum = vertex_sum


class RoundingWarning(UserWarning):
    """An import whose values were not all 32-bit floats (FLOAT64, integers):
    each was rounded to the nearest float, as numpy's astype(float32) rounds,
    and the warning says how many changed. Silence it with
    warnings.simplefilter("ignore", RoundingWarning)."""


def _rounded(path, result):
    # stacklevel 3: the user's call of the import.
    read, note = result
    if note:
        warnings.warn(f"{os.fsdecode(path)}: {note}", RoundingWarning, stacklevel=3)
    return read


class StructureWarning(UserWarning):
    """An export's anatomical structure that was not given: taken from the SMP
    file's surface file name (lh, left, rh, right in it), or, for GIFTI, none
    at all. Silence it with warnings.simplefilter("ignore", StructureWarning)
    or give the structure."""


class TextWarning(UserWarning):
    """A file with a text (the surface file name, a map's text1 or name)
    longer than the MAX_TEXT_LENGTH characters an SMP file keeps, or a GIFTI
    or CIFTI-2 map name longer than that: cut to that length as the file was
    read (load, merge, split, an import), so a save or an output has the
    shorter text. Said once per file and call. Silence it with
    warnings.simplefilter("ignore", TextWarning)."""


def _warn(notes):
    # stacklevel 3: the user's call of the function that warns.
    for note in notes:
        warnings.warn(note, StructureWarning, stacklevel=3)


def info(path, stats=False):
    """The dictionary that `tessaweld info --json` prints for the file at path:
    path, version, vertexCount, mapCount, surfaceFileName and maps, each map
    with position, mapType, text1, text2, and minimum, maximum and mean of its
    finite values (None without any) and notFinite. Its one difference: position
    counts from 0, as Python and RefusedError do (the tool's JSON from 1).
    With stats=True, as `info --stats --json`, each map has "statistics" too:
    vertexCount, nan, infinite, and minimum, maximum, mean, standardDeviation
    (of the population), median, percentile2 and percentile98 of its finite
    values in double precision (None without any), as numpy gives them."""
    smp = load(path)
    maps = []
    distributions = smp._distributions() if stats else None
    for position, (m, (finite, not_finite, minimum, maximum, mean)) in enumerate(
            zip(smp.maps, smp._statistics())):
        maps.append({"position": position, "mapType": m.type, "text1": m.text1, "text2": m.name,
                     "minimum": minimum, "maximum": maximum, "mean": mean, "notFinite": not_finite})
        if stats:
            maps[-1]["statistics"] = json.loads(distributions[position])
    return {"path": os.fsdecode(path), "version": smp.version, "vertexCount": smp.vertex_count,
            "mapCount": len(maps), "surfaceFileName": smp.surface, "maps": maps}


def merge(inputs, output, force=False, surface=None):
    """Merges the SMP files inputs (two or more) as `tessaweld merge` does, and
    returns the name written: output, exactly as given.

    The result has the header and maps of the first input, and every map the
    values of the first input, then those of the second and so on, bit for
    bit; surface gives it another surface file name. All inputs need the same
    number of maps and the same map type at each position, else RefusedError.
    The inputs are read as they are copied, in little memory whatever their
    size; one that changes meanwhile is refused. A file at the output name is
    replaced only with force=True (FileExistsError otherwise); the output may
    then be one of the inputs."""
    return _tessaweld.merge(inputs, output, force=force, surface=surface)


def split(merged, outputs, at=None, like=None, force=False):
    """Splits a merged SMP file into parts as `tessaweld split` does, one part
    per output name (two or more), and returns the names written.

    at: the vertex counts of all parts but the last, which takes the rest
    (an int for one cut into two parts, or a list);
    each part has the header and map fields of merged. like: one template
    file per part, whose vertex count, header and map fields the part takes;
    so a file merged from A and B and split like=[A, B] gives back A and B
    byte for byte. Refusals raise RefusedError; no output is saved unless
    every one is complete."""
    return _tessaweld.split(merged, outputs, at=at, like=like, force=force)


def _smp(smp):
    return smp if isinstance(smp, SMPFile) else load(smp)


def export_gifti(smp, output, encoding="gzip", intent="NIFTI_INTENT_NONE", structure=None, force=False):
    """Writes an SMP file (an SMPFile, or the path of one) as one GIFTI file, as
    `tessaweld export` does, and returns the name written: output, exactly as
    given.

    One FLOAT32 DataArray per map, in map order, named by the map's name, bit
    for bit. encoding: "gzip" (GZipBase64Binary), "base64" (Base64Binary) or
    "ascii" (ASCII). intent: a NIfTI intent name (NIFTI_INTENT_TTEST ...),
    but not NIFTI_INTENT_POINTSET, _TRIANGLE or _LABEL, which are no maps of
    values. structure: the file's anatomical structure, as Workbench names it
    (CortexLeft, CORTEX_LEFT ...); None takes CortexLeft or CortexRight from
    the SMP file's surface file name where it names one hemisphere (lh, left,
    rh, right), and otherwise writes none, either way with a StructureWarning.
    The SMP fields GIFTI has no place for are kept in metadata entries of
    Tessaweld's, so import_gifti gives the file back byte for byte. output
    must end in .gii (ValueError otherwise). A file at the output name is
    replaced only with force=True (FileExistsError otherwise)."""
    name, notes = _tessaweld.export_gifti(_smp(smp), output, encoding, intent, structure, force)
    _warn(notes)
    return name


def import_gifti(path, like=None, type=1, allow_external_anywhere=False, label_keys=False):
    """Reads a GIFTI file written by any tool into a new SMPFile, as
    `tessaweld import` does: one map per DataArray, per-vertex arrays of equal
    length, FLOAT32 as they are, any other numeric type rounded to the nearest
    32-bit float. Labels are refused unless label_keys (their keys become the
    values); external data files are read only from the GIFTI file's folder
    unless allow_external_anywhere.

    The SMP fields come from the entries of a Tessaweld export, else from like
    (an SMPFile or a path: its header and, map by map, its map fields; it has
    the file's number of maps, or one for all), else from the defaults:
    version 5 and maps of the given type. A file that cannot be imported
    raises FormatError; values that were rounded, a RoundingWarning."""
    return _rounded(path, _tessaweld.import_gifti(path, None if like is None else _smp(like), type,
                                                  allow_external_anywhere, label_keys))


def export_cifti(smps, output, structures=None, at=None, force=False):
    """Writes SMP files (SMPFiles or paths) as one CIFTI-2 dense-scalar file
    (.dscalar.nii), one surface model per file, as `tessaweld export` does, and
    returns the name written.

    structures: one structure per surface model; None takes each file's from
    its surface file name where it names one hemisphere (lh, left, rh, right),
    with a StructureWarning, and refuses (ValueError) a file whose name names
    none, two files of one structure, and at= without structures. at: cut the
    one merged file given after that many vertices into two surface models.
    Every file needs the same number of maps. The SMP fields are kept, so
    import_cifti gives the files back byte for byte. output must end in .nii
    (ValueError otherwise)."""
    if isinstance(smps, (SMPFile, str, bytes, os.PathLike)):
        smps = [smps]
    smps = [_smp(smp) for smp in smps]
    name, notes = _tessaweld.export_cifti(smps, output, None if structures is None else list(structures), at, force)
    _warn(notes)
    return name


def import_cifti(path, like=None, type=1, merge=False, label_keys=False):
    """Reads a CIFTI-2 dense-scalar file into one new SMPFile per surface model,
    in the file's order, as `tessaweld import` does; with merge=True into one
    SMPFile, the merge of them all.

    The SMP fields come as for import_gifti (like applies to every surface
    model). path may be a pipe or a FIFO: the file is read once, front to
    back. What it is comes from its content, not its name. A dense label file
    is refused unless label_keys (its keys become the values)."""
    return _rounded(path, _tessaweld.import_cifti(path, None if like is None else _smp(like), type, merge,
                                                  label_keys))


def _to_nibabel(self, structure=None):
    """The maps as a nibabel GiftiImage: one float32 data array per map, named
    by the map's name, with the anatomical structure (AnatomicalStructurePrimary)
    given, as Workbench names it ("CortexLeft", "CORTEX_LEFT" ...), or, for
    None, as export_gifti takes it, with a StructureWarning. Needs nibabel."""
    try:
        import nibabel.gifti as gifti
    except ImportError as error:
        raise ImportError("SMPFile.to_nibabel needs nibabel, which is not installed "
                          "(Debian: apt-get install python3-nibabel)") from error
    structure, note = _tessaweld.gifti_structure(self, structure)
    _warn([note] if note else [])
    meta = {} if structure is None else {"AnatomicalStructurePrimary": structure}
    image = gifti.GiftiImage(meta=gifti.GiftiMetaData(meta))
    for m in self.maps:
        array = gifti.GiftiDataArray(m.values.copy(), intent="NIFTI_INTENT_NONE", datatype="NIFTI_TYPE_FLOAT32",
                                     meta=gifti.GiftiMetaData({"Name": m.name}))
        image.add_gifti_data_array(array)
    return image


SMPFile.to_nibabel = _to_nibabel


def view(smps, output, meshes=(), maps=None, force=False):
    """Writes the page that `tessaweld view` writes of SMP files (SMPFiles, or
    their paths) and returns the name written: output, exactly as given. One
    HTML file that opens from disk with no network: per map its statistics and
    a histogram, and with meshes (one or two GIFTI surfaces, .surf.gii, by
    path) the maps on the surface in 3-D; two meshes take a merged file's
    values in turn. A mesh whose vertex count is not the files' (or two whose
    counts do not add up to it) raises ValueError, and nothing is written.
    maps: the positions (from 0) of the maps to show, in order; None for
    every map that fits the page's 32 MiB of values. A file at the output
    name is replaced only with force=True (FileExistsError otherwise)."""
    smps = [smps] if isinstance(smps, (SMPFile, str, bytes, os.PathLike)) else list(smps)
    return _tessaweld.view([_smp(s) for s in smps], output, list(meshes), None if maps is None else list(maps), force)


def _view(self, path, meshes=(), maps=None, force=False):
    """Writes this file's page, as tessaweld.view does (see there)."""
    return view([self], path, meshes, maps, force)


SMPFile.view = _view
