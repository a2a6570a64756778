#!/usr/bin/env python3
"""Prints the Windows version information of a PE file (DLL or EXE), as the Windows API reads it:

    FileVersion (fixed) 1.0.0.0
    ProductVersion (fixed) 0.0.0.0
    CompanyName Quenvale
    ...

one line per string of every string table, or "none" when the file has no version resource. A string is
shown up to its first NUL, as VerQueryValue returns it. Usage: versioninfo.py FILE
"""
import struct
import sys

RT_VERSION = 16


def sections(pe):
    offset = struct.unpack_from("<I", pe, 0x3C)[0]
    if pe[offset:offset + 4] != b"PE\0\0":
        raise SystemExit("not a PE file")
    count, optional_size = struct.unpack_from("<H12xH", pe, offset + 6)
    optional = offset + 24
    magic = struct.unpack_from("<H", pe, optional)[0]
    directories = optional + (112 if magic == 0x20B else 96)
    resource_rva = struct.unpack_from("<I", pe, directories + 2 * 8)[0]
    table = optional + optional_size
    found = []
    for i in range(count):
        virtual_size, rva, raw_size, raw_offset = struct.unpack_from("<8xIIII", pe, table + 40 * i)
        found.append((rva, max(virtual_size, raw_size), raw_offset))
    return resource_rva, found


def file_offset(rva, found):
    for start, size, raw in found:
        if start <= rva < start + size:
            return raw + rva - start
    raise SystemExit("address outside every section")


def version_resource(pe):
    resource_rva, found = sections(pe)
    if resource_rva == 0:
        return None
    base = file_offset(resource_rva, found)

    def entries(directory):
        named, numbered = struct.unpack_from("<12xHH", pe, base + directory)
        for i in range(named + numbered):
            ident, target = struct.unpack_from("<II", pe, base + directory + 16 + 8 * i)
            yield ident, target

    for ident, target in entries(0):
        if ident == RT_VERSION and target & 0x80000000:
            names = target & 0x7FFFFFFF
            for _, name_target in entries(names):
                languages = name_target & 0x7FFFFFFF
                for _, leaf in entries(languages):
                    data_rva, size = struct.unpack_from("<II", pe, base + leaf)
                    start = file_offset(data_rva, found)
                    return pe[start:start + size]
    return None


def align(n):
    return (n + 3) & ~3


def parse_block(data, at):
    """One VS_VERSIONINFO-style block: (key, value bytes, value type, children, end)."""
    length, value_length, value_type = struct.unpack_from("<HHH", data, at)
    key_end = at + 6
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[at + 6:key_end].decode("utf-16-le")
    value_start = align(key_end + 2)
    value_bytes = value_length * 2 if value_type == 1 else value_length
    value = data[value_start:value_start + value_bytes]
    children = []
    child = align(value_start + value_bytes)
    end = at + length
    while child < end:
        block = parse_block(data, child)
        children.append(block)
        child = align(block[4])
    return key, value, value_type, children, end


def version(ms, ls):
    return "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)


def main():
    pe = open(sys.argv[1], "rb").read()
    resource = version_resource(pe)
    if resource is None:
        print("none")
        return
    key, value, _, children, _ = parse_block(resource, 0)
    if key != "VS_VERSION_INFO":
        raise SystemExit("unexpected version resource key " + key)
    signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", value)
    if signature != 0xFEEF04BD:
        raise SystemExit("no VS_FIXEDFILEINFO")
    print("FileVersion (fixed)", version(file_ms, file_ls))
    print("ProductVersion (fixed)", version(product_ms, product_ls))
    for child_key, _, _, tables, _ in children:
        if child_key != "StringFileInfo":
            continue
        for _, _, _, strings, _ in tables:
            for name, text, _, _, _ in strings:
                print(name, text.decode("utf-16-le").split("\0")[0])


if __name__ == "__main__":
    main()
