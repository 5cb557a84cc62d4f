"""Checks the resources and the imports of built .scr files without running them:
  check_resources.py SCR [SCR...]"""
import struct
import sys

import pe_resources as pe

JAPANESE = 0x0411
TITLE = "NELIのモンスターをぶっとばせ"
RT_BITMAP, RT_ICON, RT_DIALOG, RT_STRING, RT_GROUP_ICON, RT_VERSION = 2, 3, 5, 6, 14, 16
BUTTON, EDIT, STATIC = 0x80, 0x81, 0x82

# id, class, text, style, rectangle
DIALOG_ITEMS = [
    (-1, STATIC, "モンスターの数", 0x50020001, (3, 7, 55, 8)),
    (1024, EDIT, "", 0x50810080, (58, 4, 40, 14)),
    (1037, "msctls_updown32", "Spin1", 0x50000036, (84, 4, 8, 14)),
    (1, BUTTON, "OK", 0x50010001, (10, 25, 40, 15)),
    (2, BUTTON, "ｷｬﾝｾﾙ", 0x50010000, (58, 25, 40, 15)),
    (-1, STATIC, None, 0x50020001, (0, 46, 108, 8)),   # our own credit line
]
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "comctl32.dll", "msvcrt.dll"}

failures = []


def check(ok, what):
    print(("ok    " if ok else "FAIL  ") + what)
    if not ok:
        failures.append(what)


def same_class(found, wanted):
    # Class names are matched without regard to case by the dialog manager.
    if isinstance(wanted, str):
        return isinstance(found, str) and found.lower() == wanted.lower()
    return found == wanted


def check_dialog(data, tag):
    d = pe.dialog_template(data)
    check(d["style"] == 0x80C800C0 and d["ex_style"] == 0, tag + "dialog style 0x80C800C0, no extended style")
    check(d["rect"] == (0, 0, 108, 60), tag + "dialog at 0,0 sized 108 x 60")
    check(d["menu"] == "" and d["class"] == "", tag + "dialog without menu, standard class")
    check(d["title"] == TITLE, tag + "dialog title intact: %r" % d["title"])
    check(d["font"] == (9, "ＭＳ Ｐゴシック"), tag + "dialog font 9 pt: %r" % (d["font"],))
    check(len(d["items"]) == len(DIALOG_ITEMS), tag + "six controls")
    for n, (item, (ident, klass, text, style, rect)) in enumerate(zip(d["items"], DIALOG_ITEMS), 1):
        good = (item["id"] == ident and same_class(item["class"], klass) and item["style"] == style
                and item["ex_style"] == 0 and item["rect"] == rect
                and (item["text"] == text if text is not None else len(item["text"]) > 0))
        check(good, tag + "control %d: %r" % (n, item))


def check_version(data, tag):
    (key, fixed, children), _ = pe.version_tree(data)
    check(key == "VS_VERSION_INFO", tag + "version block root")
    sig, _, fv_ms, fv_ls, pv_ms, pv_ls, _, _, _, ftype, _, _, _ = struct.unpack_from("<13I", fixed)
    check(sig == 0xFEEF04BD, tag + "fixed file info signature")
    check((fv_ms, fv_ls, pv_ms, pv_ls) == (0x10000, 0x1, 0x10000, 0x1), tag + "file and product version 1.0.0.1")
    check(ftype == 1, tag + "file type VFT_APP")
    blocks = {k: c for k, _, c in children}
    strings = {k: v for k, v, _ in blocks.get("StringFileInfo", [("", "", [])])[0][2]} \
        if blocks.get("StringFileInfo") and blocks["StringFileInfo"][0][0] == "041104B0" else {}
    check(bool(strings), tag + "string block 041104B0")
    for name, value in (("FileDescription", "Neli Screen Saver"), ("ProductName", "Neli Screen Saver"),
                        ("FileVersion", "1, 0, 0, 1"), ("ProductVersion", "1, 0, 0, 1")):
        check(strings.get(name) == value, tag + "%s %r" % (name, strings.get(name)))
    translation = {k: v for k, v, _ in blocks.get("VarFileInfo", [])}.get("Translation")
    check(translation == struct.pack("<HH", 0x0411, 1200), tag + "translation 0x0411, 1200")


def check_string_table(data, tag):
    # Block 1 holds strings 0 to 15, each a length and UTF-16 units.
    strings, pos = [], 0
    for _ in range(16):
        length = struct.unpack_from("<H", data, pos)[0]
        strings.append(data[pos + 2:pos + 2 + 2 * length].decode("utf-16-le"))
        pos += 2 + 2 * length
    check(strings[1] == TITLE, tag + "string 1 intact: %r" % strings[1])
    check(all(s == "" for i, s in enumerate(strings) if i != 1), tag + "no other strings")


def check_icon(group, icons, tag):
    reserved, kind, count = struct.unpack_from("<HHH", group, 0)
    check(kind == 1 and count == 1, tag + "icon group 118 with one image")
    width, height, colours, _, planes, bits, size, ident = struct.unpack_from("<BBBBHHIH", group, 6)
    check((width, height) == (32, 32) and (colours == 16 or bits == 4), tag + "icon 32 x 32, 16 colours")
    check(ident in icons and len(icons[ident]) == size, tag + "icon image %d present" % ident)


def check_file(path):
    tag = "%s: " % path.rsplit("/", 2)[-2]
    header, leaves = pe.read_resources(path)
    machine = {0x14C: "i686", 0x8664: "x86_64"}.get(header["machine"])
    check(machine is not None, tag + "machine %s" % machine)
    check(header["subsystem"] == 2, tag + "GUI subsystem")
    imports = pe.read_imports(path)
    # The 64-bit build asks the shell for the user's folder; the 95 family's shell has no such call.
    allowed = SYSTEM_DLLS | ({"shell32.dll"} if machine == "x86_64" else set())
    check({d.lower() for d in imports} <= allowed, tag + "only system DLLs imported: %s" % sorted(imports))
    comctl = [v for d, v in imports.items() if d.lower() == "comctl32.dll"]
    check(comctl == [[17]], tag + "COMCTL32 imported by ordinal 17 alone: %s" % comctl)
    # A window keeps its run in its user data: the 32-bit build through the calls Windows 95 has
    # (SetWindowLongA, GetWindowLongA; no ...Ptr export there, which would stop the .scr loading).
    user = {n for d, v in imports.items() if d.lower() == "user32.dll" for n in v}
    wanted = {"SetWindowLongA", "GetWindowLongA"} if machine == "i686" else {"SetWindowLongPtrA", "GetWindowLongPtrA"}
    check(wanted <= user and not ({"SetWindowLongPtrA", "GetWindowLongPtrA"} - wanted) & user,
          tag + "user data through %s" % sorted(wanted))

    check(all(leaf["lang"] == JAPANESE for leaf in leaves), tag + "every resource in language 0x0411")
    by_key = {(leaf["type"], leaf["name"]): leaf["data"] for leaf in leaves}
    types = sorted({leaf["type"] for leaf in leaves})
    check(types == [RT_BITMAP, RT_ICON, RT_DIALOG, RT_STRING, RT_GROUP_ICON, RT_VERSION],
          tag + "resource types %s" % types)
    sheet, mask = by_key.get((RT_BITMAP, "NELISAV"), b""), by_key.get((RT_BITMAP, "NELIMSK"), b"")
    check(len(sheet) == 595496, tag + "NELISAV bitmap of %d bytes" % len(sheet))
    check(len(mask) == 76080, tag + "NELIMSK bitmap of %d bytes" % len(mask))
    if len(sheet) >= 40 and len(mask) >= 40:
        check(struct.unpack_from("<IiiHH", sheet) == (40, 688, 864, 1, 8), tag + "sheet header 688 x 864, 8 bit")
        check(struct.unpack_from("<IiiHH", mask) == (40, 688, 864, 1, 1), tag + "mask header 688 x 864, 1 bit")
    check_dialog(by_key.get((RT_DIALOG, 2003), b"\0" * 64), tag)
    check_string_table(by_key.get((RT_STRING, 1), b"\0" * 32), tag)
    check_icon(by_key.get((RT_GROUP_ICON, 118), b"\0" * 20),
               {leaf["name"]: leaf["data"] for leaf in leaves if leaf["type"] == RT_ICON}, tag)
    check_version(by_key.get((RT_VERSION, 1), b""), tag)


if __name__ == "__main__":
    for scr in sys.argv[1:]:
        try:
            check_file(scr)
        except (OSError, pe.PeError, struct.error) as e:
            check(False, "%s unreadable: %s" % (scr, e))
    if failures:
        print("%d check(s) failed" % len(failures))
    sys.exit(1 if failures else 0)
