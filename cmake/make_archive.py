#!/usr/bin/env python3
"""Packs a folder into a release archive that is the same, byte for byte,
every time the same files are packed.

    make_archive.py zip|tgz ARCHIVE FOLDER SOURCE_DIR

Every file and folder below FOLDER goes in, by its name relative to FOLDER, in
the order of those names, with its permission bits and nothing else of the
file system: every entry gets the same time, owner 0 and no owner name. The
time is SOURCE_DATE_EPOCH when it is set, else the time of SOURCE_DIR's latest
commit, else the first day that zip can tell (1980-01-01).
"""
import gzip
import io
import os
import subprocess
import sys
import tarfile
import time
import zipfile

ZIP_EARLIEST = 315532800  # 1980-01-01 00:00:00 UTC


def archive_time(source_dir):
    text = os.environ.get("SOURCE_DATE_EPOCH", "")
    if not text:
        try:
            text = subprocess.run(["git", "-C", source_dir, "log", "-1", "--format=%ct"],
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                  check=True).stdout.decode().strip()
        except (OSError, subprocess.CalledProcessError):
            text = ""
    return max(int(text), ZIP_EARLIEST) if text.isdigit() else ZIP_EARLIEST


def entries(folder):
    """(name, path) of every folder and file below FOLDER, folders with a
    trailing slash, sorted by name."""
    found = []
    for root, folders, files in os.walk(folder):
        for name in folders + files:
            path = os.path.join(root, name)
            relative = os.path.relpath(path, folder).replace(os.sep, "/")
            found.append((relative + "/" if os.path.isdir(path) else relative, path))
    return sorted(found)


def write_zip(archive, folder, when):
    stamp = time.gmtime(when)[:6]
    with zipfile.ZipFile(archive, "w") as out:
        for name, path in entries(folder):
            info = zipfile.ZipInfo(name, stamp)
            info.create_system = 3  # Unix, so that the permission bits count
            info.external_attr = (os.stat(path).st_mode & 0o170777) << 16
            if name.endswith("/"):
                out.writestr(info, b"")
            else:
                info.compress_type = zipfile.ZIP_DEFLATED
                with open(path, "rb") as f:
                    out.writestr(info, f.read(), compresslevel=9)


def write_tgz(archive, folder, when):
    packed = io.BytesIO()
    with tarfile.open(fileobj=packed, mode="w", format=tarfile.PAX_FORMAT) as out:
        for name, path in entries(folder):
            info = tarfile.TarInfo(name.rstrip("/"))
            info.mtime = when
            info.mode = os.stat(path).st_mode & 0o7777
            info.uid = info.gid = 0
            info.uname = info.gname = ""
            if name.endswith("/"):
                info.type = tarfile.DIRTYPE
                out.addfile(info)
            else:
                info.size = os.path.getsize(path)
                with open(path, "rb") as f:
                    out.addfile(info, f)
    with open(archive, "wb") as f, \
            gzip.GzipFile(filename="", mode="wb", fileobj=f, mtime=when, compresslevel=9) as out:
        out.write(packed.getvalue())


def main():
    if len(sys.argv) != 5 or sys.argv[1] not in ("zip", "tgz"):
        sys.exit(__doc__)
    kind, archive, folder, source_dir = sys.argv[1:]
    when = archive_time(source_dir)
    partial = archive + ".part"
    (write_zip if kind == "zip" else write_tgz)(partial, folder, when)
    os.replace(partial, archive)


if __name__ == "__main__":
    main()
