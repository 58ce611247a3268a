#!/usr/bin/python3
"""Makes the seed corpus of the conversion fuzz target (fuzz/convert_corpus)
with nibabel, independently of the code under test. Each seed is one byte
that chooses the reader (0: GIFTI, 1: CIFTI-2) followed by the file.

    /usr/bin/python3 fuzz/make_convert_corpus.py
"""
import os
import sys
import tempfile

import numpy as np
import nibabel as nib
from nibabel import cifti2
from nibabel.gifti import GiftiDataArray, GiftiImage, GiftiLabel, GiftiLabelTable, GiftiMetaData

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "scripts"))
import smp  # noqa: E402

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "convert_corpus")


def saved(image, suffix):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "seed" + suffix)
        nib.save(image, path)
        with open(path, "rb") as f:
            return f.read()


def gifti(arrays, file_meta=None, **kwargs):
    image = GiftiImage(meta=GiftiMetaData(file_meta or {}))
    for i, (data, meta) in enumerate(arrays):
        image.add_gifti_data_array(GiftiDataArray(data, meta=GiftiMetaData(meta), **kwargs))
    return saved(image, ".func.gii")


def main():
    os.makedirs(HERE, exist_ok=True)
    values = np.array([0.5, -2.0, np.nan, np.inf], dtype="<f4")
    # The entries an export of ours carries, laid out by scripts/smp.py.
    record = {"version": 4, "vertex_count": 4, "surface": "s.srf",
              "maps": [{"type": 3, "values": values.tobytes()}]}
    encoded = smp.encode(record)
    header = encoded[:8 + len("s.srf") + 1]
    map_fields = encoded[len(header):-16]
    seeds = {
        "gifti-gzip": gifti([(values, {"Name": "a"}), (values[::-1], {"Name": "b"})]),
        "gifti-base64-big": gifti([(values.astype(">f4"), {})], encoding="GIFTI_ENCODING_B64BIN", endian="big"),
        "gifti-ascii": gifti([(values, {"Name": "x"})], encoding="GIFTI_ENCODING_ASCII"),
        "gifti-int32": gifti([(np.array([1, -5, 1 << 25, 3], dtype="<i4"), {})]),
        "gifti-fields": gifti([(values, {"Name": "m", "TessaweldSMPMap": map_fields.hex()})],
                              file_meta={"TessaweldSMPHeader": header.hex()}),
        "gifti-pointset": gifti([(np.zeros((4, 3), "<f4"), {})], intent="NIFTI_INTENT_POINTSET"),
    }
    labels = GiftiImage()
    table = GiftiLabelTable()
    label = GiftiLabel(key=2, red=1, green=0, blue=0, alpha=1)
    label.label = "motor"
    table.labels.append(label)
    labels.labeltable = table
    labels.add_gifti_data_array(GiftiDataArray(np.array([0, 2, 2], dtype="<i4"), intent="NIFTI_INTENT_LABEL"))
    seeds["gifti-labels"] = saved(labels, ".label.gii")
    seeds["gifti-float64-big"] = gifti([(np.array([0.1, 1e300, -3.0], dtype=">f8"), {})],
                                       encoding="GIFTI_ENCODING_B64GZ", endian="big")
    seeds["gifti-int64-ascii"] = gifti([(np.array([1, 2**40 + 1, -7], dtype="<i8"), {})],
                                       encoding="GIFTI_ENCODING_ASCII")
    # Laid out here: nibabel writes no external data. The target writes each
    # input as input.gii, so an array may take the document's own bytes.
    seeds["gifti-external-itself"] = (
        b'<?xml version="1.0" encoding="UTF-8"?>\n<GIFTI Version="1.0" NumberOfDataArrays="2">\n'
        b'<MetaData><MD><Name/><Value><![CDATA[x]]></Value></MD></MetaData>\n<LabelTable/>\n'
        b'<DataArray Intent="NIFTI_INTENT_NONE" DataType="NIFTI_TYPE_UINT8" ArrayIndexingOrder="RowMajorOrder" '
        b'Dimensionality="1" Dim0="3" Encoding="ExternalFileBinary" Endian="BigEndian" '
        b'ExternalFileName="input.gii" ExternalFileOffset="2"><Data/></DataArray>\n'
        b'<DataArray Intent="NIFTI_INTENT_NONE" DataType="NIFTI_TYPE_INT16" ArrayIndexingOrder="RowMajorOrder" '
        b'Dimensionality="1" Dim0="3" Encoding="ASCII" Endian="LittleEndian"><Data>1 -2\n# c\n 3</Data>'
        b'</DataArray>\n</GIFTI>\n')
    scalars = cifti2.ScalarAxis(["one", "two"])
    models = (cifti2.BrainModelAxis.from_surface(np.arange(3), 3, "CortexLeft") +
              cifti2.BrainModelAxis.from_surface(np.arange(2), 2, "CortexRight"))
    dscalar = cifti2.Cifti2Image(np.arange(10, dtype="<f4").reshape(2, 5), header=(scalars, models))
    seeds["cifti-dscalar"] = saved(dscalar, ".dscalar.nii")
    seeds["nifti1"] = saved(nib.Nifti1Image(np.zeros((2, 2, 2), "<f4"), np.eye(4)), ".nii")
    for name, data in seeds.items():
        with open(os.path.join(HERE, name + ".bin"), "wb") as f:
            # GIFTI seeds with labels read them as keys (the byte's second bit).
            f.write(bytes([(0 if name.startswith("gifti") else 1) | (2 if "labels" in name else 0)]) + data)


if __name__ == "__main__":
    main()
