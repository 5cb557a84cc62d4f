"""Reads the resource directory of a PE file (32- or 64-bit): the three levels
type / name / language, and the bytes of each leaf. Standard library only."""
import struct


class PeError(Exception):
    pass


def _sections(data):
    if data[:2] != b"MZ":
        raise PeError("no MZ header")
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise PeError("no PE signature")
    machine, count, _, _, _, optional_size, _ = struct.unpack_from("<HHIIIHH", data, pe + 4)
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + (96 if magic == 0x10B else 112)
    subsystem = struct.unpack_from("<H", data, optional + 68)[0]
    res_rva, res_size = struct.unpack_from("<II", data, directories + 2 * 8)
    table = optional + optional_size
    sections = []
    for i in range(count):
        name, vsize, rva, raw_size, raw_ptr = struct.unpack_from("<8sIIII", data, table + 40 * i)
        sections.append((rva, max(vsize, raw_size), raw_ptr))
    return machine, magic, subsystem, res_rva, res_size, sections


def _file_offset(sections, rva):
    for start, size, raw in sections:
        if start <= rva < start + size:
            return raw + rva - start
    raise PeError("rva %#x outside every section" % rva)


def read_resources(path):
    """Returns (header, leaves): header has machine, magic, subsystem; leaves is a
    list of dicts with type, name, lang (int or str) and data (bytes)."""
    with open(path, "rb") as f:
        data = f.read()
    machine, magic, subsystem, res_rva, _, sections = _sections(data)
    base = _file_offset(sections, res_rva)

    def entry_name(value):
        if value & 0x80000000:
            off = base + (value & 0x7FFFFFFF)
            length = struct.unpack_from("<H", data, off)[0]
            return data[off + 2:off + 2 + 2 * length].decode("utf-16-le")
        return value

    def directory(off):
        named, ids = struct.unpack_from("<HH", data, base + off + 12)
        for i in range(named + ids):
            name, target = struct.unpack_from("<II", data, base + off + 16 + 8 * i)
            yield entry_name(name), target

    leaves = []
    for type_, t_off in directory(0):
        for name, n_off in directory(t_off & 0x7FFFFFFF):
            for lang, l_off in directory(n_off & 0x7FFFFFFF):
                if l_off & 0x80000000:
                    raise PeError("a fourth directory level")
                rva, size = struct.unpack_from("<II", data, base + l_off)
                start = _file_offset(sections, rva)
                leaves.append({"type": type_, "name": name, "lang": lang, "data": data[start:start + size]})
    return {"machine": machine, "magic": magic, "subsystem": subsystem}, leaves


def read_imports(path):
    """Returns {dll name: [import names, or ordinals as ints]}."""
    with open(path, "rb") as f:
        data = f.read()
    machine, magic, _, _, _, sections = _sections(data)
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    optional = pe + 24
    directories = optional + (96 if magic == 0x10B else 112)
    imp_rva = struct.unpack_from("<I", data, directories + 8)[0]
    wide = magic != 0x10B
    thunk_size, ordinal_flag = (8, 1 << 63) if wide else (4, 1 << 31)
    result = {}
    off = _file_offset(sections, imp_rva)
    while True:
        lookup, _, _, name_rva, first_thunk = struct.unpack_from("<IIIII", data, off)
        if name_rva == 0:
            break
        name_off = _file_offset(sections, name_rva)
        dll = data[name_off:data.index(b"\0", name_off)].decode("ascii")
        entries = result.setdefault(dll, [])
        t = _file_offset(sections, lookup or first_thunk)
        while True:
            value = struct.unpack_from("<Q" if wide else "<I", data, t)[0]
            if value == 0:
                break
            if value & ordinal_flag:
                entries.append(value & 0xFFFF)
            else:
                h = _file_offset(sections, value & 0x7FFFFFFF) + 2
                entries.append(data[h:data.index(b"\0", h)].decode("ascii"))
            t += thunk_size
        off += 20
    return result


def version_tree(data, off=0):
    """Parses one VS_VERSIONINFO-style node: (key, value bytes or text, children)."""
    length, value_length, kind = struct.unpack_from("<HHH", data, off)
    end = off + length
    p = off + 6
    key_end = p
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[p:key_end].decode("utf-16-le")
    p = (key_end + 2 + 3) & ~3
    if kind == 1:   # text: the length counts UTF-16 units, terminator included
        raw = data[p:p + 2 * value_length]
        value = raw.decode("utf-16-le").rstrip("\0")
        p += 2 * value_length
    else:
        value = data[p:p + value_length]
        p += value_length
    p = (p + 3) & ~3
    children = []
    while p < end:
        child, p = version_tree(data, p)
        children.append(child)
    return (key, value, children), (end + 3) & ~3


def dialog_template(data):
    """Parses a DLGTEMPLATE (not the extended form) with its items."""
    style, ex_style, count, x, y, cx, cy = struct.unpack_from("<IIHhhhh", data, 0)
    p = 18

    def sz_or_ord(p):
        first = struct.unpack_from("<H", data, p)[0]
        if first == 0xFFFF:
            return struct.unpack_from("<H", data, p + 2)[0], p + 4
        end = p
        while data[end:end + 2] != b"\0\0":
            end += 2
        return data[p:end].decode("utf-16-le"), end + 2

    menu, p = sz_or_ord(p)
    klass, p = sz_or_ord(p)
    title, p = sz_or_ord(p)
    font = None
    if style & 0x40:   # DS_SETFONT
        points = struct.unpack_from("<H", data, p)[0]
        face, p = sz_or_ord(p + 2)
        font = (points, face)
    items = []
    for _ in range(count):
        p = (p + 3) & ~3
        i_style, i_ex, ix, iy, icx, icy, ident = struct.unpack_from("<IIhhhhH", data, p)
        p += 18
        i_class, p = sz_or_ord(p)
        i_text, p = sz_or_ord(p)
        extra = struct.unpack_from("<H", data, p)[0]
        p += 2 + extra
        items.append({"style": i_style, "ex_style": i_ex, "rect": (ix, iy, icx, icy),
                      "id": ident if ident != 0xFFFF else -1, "class": i_class, "text": i_text})
    return {"style": style, "ex_style": ex_style, "rect": (x, y, cx, cy), "menu": menu,
            "class": klass, "title": title, "font": font, "items": items}
