"""Reads what the release tests check in a 32-bit Windows executable: the
COFF header, the section names and the version resource.

Written against the PE/COFF layout directly, so that the tests need no tool
beyond Python.
"""

import struct

RT_VERSION = 16


class PeFile:

    def __init__(self, path):
        with open(path, "rb") as handle:
            self.data = handle.read()
        data = self.data
        if data[:2] != b"MZ":
            raise ValueError("%s: no MZ header" % path)
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("%s: no PE signature" % path)
        (_, sections, self.time_stamp, self.symbol_table, self.symbols,
         optional_size, _) = struct.unpack_from("<HHIIIHH", data, pe + 4)
        optional = pe + 24
        if struct.unpack_from("<H", data, optional)[0] != 0x10B:
            raise ValueError("%s: not a 32-bit image" % path)
        # The resource table is the third data directory of the PE32 header.
        self.resource_rva, _ = struct.unpack_from("<II", data, optional + 112)
        self.sections = []
        table = optional + optional_size
        for index in range(sections):
            at = table + 40 * index
            name = data[at:at + 8].rstrip(b"\0").decode("ascii")
            if name.startswith("/") and self.symbol_table:
                # A long name, held in the string table after the symbols.
                strings = self.symbol_table + 18 * self.symbols
                start = strings + int(name[1:])
                name = data[start:data.index(b"\0", start)].decode("ascii")
            _, rva, raw_size, raw_at = struct.unpack_from("<IIII", data, at + 8)
            self.sections.append((name, rva, raw_size, raw_at))

    def at_rva(self, rva):
        """The file offset of a relative virtual address."""
        for _, start, raw_size, raw_at in self.sections:
            if start <= rva < start + raw_size:
                return raw_at + rva - start
        raise ValueError("address %#x lies in no section" % rva)

    def resource(self, kind):
        """The bytes of the first resource of |kind| (first name, first
        language)."""
        if not self.resource_rva:
            return None
        base = self.at_rva(self.resource_rva)
        offset = 0
        for _ in range(3):  # type, name, language
            named, ids = struct.unpack_from("<HH", self.data, base + offset + 12)
            entries = base + offset + 16
            if offset == 0:
                for index in range(named, named + ids):
                    key, target = struct.unpack_from("<II", self.data,
                                                     entries + 8 * index)
                    if key == kind:
                        break
                else:
                    return None
            else:
                _, target = struct.unpack_from("<II", self.data, entries)
            offset = target & 0x7FFFFFFF
        rva, size = struct.unpack_from("<II", self.data, base + offset)
        start = self.at_rva(rva)
        return self.data[start:start + size]


def _block(data, at):
    """One block of a version resource: (key, value bytes, children, end)."""
    length, value_length, text = struct.unpack_from("<HHH", data, at)
    end = at + length
    key_end = at + 6
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[at + 6:key_end].decode("utf-16-le")
    value_at = (key_end + 2 + 3) & ~3
    value_size = value_length * 2 if text else value_length
    value = data[value_at:value_at + value_size]
    children = []
    child = (value_at + value_size + 3) & ~3
    while child < end:
        children.append(_block(data, child))
        child = (children[-1][3] + 3) & ~3
    return key, value, children, end


def version_info(pe):
    """The version resource of |pe|: the fixed file version and product
    version as tuples of four numbers, and the strings of its first string
    table by name."""
    data = pe.resource(RT_VERSION)
    if data is None:
        return None
    key, fixed, children, _ = _block(data, 0)
    if key != "VS_VERSION_INFO":
        raise ValueError("the version resource begins with %r" % key)
    signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from(
        "<IIIIII", fixed)
    if signature != 0xFEEF04BD:
        raise ValueError("no fixed file information")

    def split(high, low):
        return (high >> 16, high & 0xFFFF, low >> 16, low & 0xFFFF)

    strings = {}
    for name, _, tables, _ in children:
        if name == "StringFileInfo" and tables:
            for entry, value, _, _ in tables[0][2]:
                strings[entry] = value.decode("utf-16-le").rstrip("\0")
    return {"file_version": split(file_ms, file_ls),
            "product_version": split(product_ms, product_ls),
            "strings": strings}


def header_versions(pe):
    """The versions of Windows the optional header asks for, as (major,
    minor): the operating system's and the subsystem's."""
    data = pe.data
    optional = struct.unpack_from("<I", data, 0x3C)[0] + 24
    os_major, os_minor = struct.unpack_from("<HH", data, optional + 40)
    sub_major, sub_minor = struct.unpack_from("<HH", data, optional + 48)
    return {"os": (os_major, os_minor), "subsystem": (sub_major, sub_minor)}


def imports(pe):
    """The functions |pe| imports by name, by the DLL's name in lower case
    ({"kernel32.dll": ["CloseHandle", ...]}); one imported by ordinal is
    "#<ordinal>"."""
    data = pe.data
    optional = struct.unpack_from("<I", data, 0x3C)[0] + 24
    # The import table is the second data directory of the PE32 header.
    table_rva, _ = struct.unpack_from("<II", data, optional + 104)
    result = {}
    if not table_rva:
        return result

    def text_at(rva):
        start = pe.at_rva(rva)
        return data[start:data.index(b"\0", start)].decode("ascii")

    at = pe.at_rva(table_rva)
    while True:
        lookup, _, _, name_rva, address = struct.unpack_from("<IIIII", data, at)
        if not (lookup or name_rva or address):
            break
        names = result.setdefault(text_at(name_rva).lower(), [])
        entry = pe.at_rva(lookup or address)
        while True:
            value = struct.unpack_from("<I", data, entry)[0]
            if value == 0:
                break
            if value & 0x80000000:
                names.append("#%d" % (value & 0xFFFF))
            else:
                names.append(text_at(value + 2))  # after the hint
            entry += 4
        at += 20
    return result
