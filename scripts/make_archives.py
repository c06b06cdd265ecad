#!/usr/bin/env python3
"""Writes the archives that a release hands out, and their checksums:

  dirsweep-<version>-win32.zip               dirsweep.exe, the guide and
                                             LICENSE.txt
  dirsweep-<version>-linux-<machine>.tar.gz  a folder of the same name holding
                                             the native dirsweep, the guide,
                                             the manual page dirsweep.1 and
                                             LICENSE
  SHA256SUMS                                 both, for `sha256sum -c`

The guide is made from its one source (docs/guide/dirsweep.txt, UTF-8 with
LF line ends, "@VERSION@" and "@SHORT_VERSION@" standing for the version)
under the name the detailed help gives it, "dirsweep15.txt" for version
1.5: UTF-8 with a byte-order mark and CR LF line ends, so that Notepad
shows it right on any Windows. The manual page is made from the guide's
English part (scripts/guide_manual.py). The zip's licence gets CR LF and
the extension .txt, which Explorer opens.

Only the bytes of the inputs get into the archives: every entry carries the
time given by --epoch and a fixed mode and owner, the entries are sorted by
name, and the gzip header holds no time and no file name (as `gzip -n`
writes it). The same inputs and epoch give the same archives, whenever and
wherever they are written.

scripts/package.sh builds the programs and runs this.
"""

import argparse
import gzip
import hashlib
import io
import os
import platform
import tarfile
import time
import zipfile

import guide_manual

# A zip entry's time cannot lie before 1980.
ZIP_EARLIEST = 315532800


def read(path):
    with open(path, "rb") as handle:
        return handle.read()


def write_zip(path, entries, epoch):
    """|entries|: (name, bytes). A Windows archive: flat, so that Explorer's
    "Extract all" gives a folder with the program in it."""
    date_time = time.gmtime(max(epoch, ZIP_EARLIEST))[:6]
    with zipfile.ZipFile(path, "w") as archive:
        for name, data in sorted(entries):
            info = zipfile.ZipInfo(name, date_time)
            info.create_system = 0  # MS-DOS, whatever system writes it
            info.external_attr = 0
            info.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(info, data, compresslevel=9)


def write_tar_gz(path, folder, entries, epoch):
    """|entries|: (name, bytes, mode), stored below |folder|."""

    def header(name, mode):
        info = tarfile.TarInfo(name)
        info.mtime = epoch
        info.mode = mode
        info.uid = info.gid = 0
        info.uname = info.gname = "root"
        return info

    with open(path, "wb") as raw, \
            gzip.GzipFile(filename="", mode="wb", fileobj=raw, mtime=0,
                          compresslevel=9) as packed, \
            tarfile.open(fileobj=packed, mode="w",
                         format=tarfile.USTAR_FORMAT) as archive:
        directory = header(folder, 0o755)
        directory.type = tarfile.DIRTYPE
        archive.addfile(directory)
        for name, data, mode in sorted(entries):
            info = header(folder + "/" + name, mode)
            info.size = len(data)
            archive.addfile(info, io.BytesIO(data))


def short_version(version):
    """The version as the detailed help names the guide by it: its first
    and third characters ("15" for 1.5)."""
    return version[0] + version[2]


def guide_name(version):
    return "dirsweep%s.txt" % short_version(version)


def with_crlf(data):
    """|data| with every line ending in CR LF."""
    return data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")


def guide_text(source, version):
    """The guide's bytes from its source: the version filled in, a
    byte-order mark, CR LF line ends."""
    text = source.decode("utf-8").replace("@SHORT_VERSION@",
                                          short_version(version))
    text = text.replace("@VERSION@", version)
    return b"\xef\xbb\xbf" + with_crlf(text.encode("utf-8"))


def sha256(path):
    return hashlib.sha256(read(path)).hexdigest()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--version", required=True)
    parser.add_argument("--epoch", required=True, type=int,
                        help="the time of every entry, in seconds since 1970")
    parser.add_argument("--out", required=True, help="the folder to write to")
    parser.add_argument("--windows", required=True, help="dirsweep.exe")
    parser.add_argument("--native", required=True,
                        help="the native dirsweep for Linux")
    parser.add_argument("--guide", required=True,
                        help="the guide's source, docs/guide/dirsweep.txt")
    parser.add_argument("--license", required=True, help="LICENSE")
    options = parser.parse_args()

    guide = (guide_name(options.version),
             guide_text(read(options.guide), options.version))
    manual = guide_manual.manual_page(
        read(options.guide).decode("utf-8"), options.version,
        short_version(options.version), options.epoch).encode("utf-8")
    license_text = read(options.license)
    os.makedirs(options.out, exist_ok=True)
    stem = "dirsweep-" + options.version
    windows = stem + "-win32.zip"
    write_zip(os.path.join(options.out, windows),
              [("dirsweep.exe", read(options.windows)), guide,
               ("LICENSE.txt", with_crlf(license_text))], options.epoch)
    folder = "%s-linux-%s" % (stem, platform.machine())
    native = folder + ".tar.gz"
    write_tar_gz(os.path.join(options.out, native), folder,
                 [("dirsweep", read(options.native), 0o755),
                  guide + (0o644,), ("dirsweep.1", manual, 0o644),
                  ("LICENSE", license_text, 0o644)],
                 options.epoch)
    with open(os.path.join(options.out, "SHA256SUMS"), "w") as sums:
        for name in sorted([windows, native]):
            sums.write("%s  %s\n" % (sha256(os.path.join(options.out, name)),
                                     name))


if __name__ == "__main__":
    main()
