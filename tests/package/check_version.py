#!/usr/bin/env python3
"""Every place that shows the version agrees with project(VERSION):
the .scr builds (fixed version, version strings, the dialog's bottom line),
the Linux program (--version, the bottom line its dialog module carries), the man
pages, and whatever tools/package.sh has written into dist/ (the .deb's
control, the installer's version block, the zip and its text). A release in
dist/ that is not built yet is reported, not failed; one that disagrees fails.

usage: check_version.py VERSION --scr SCR... --nelisav BIN --dialog-module SO --man PAGE... --dist DIR"""
import argparse
import glob
import os
import struct
import subprocess
import sys
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "wine"))
import pe_resources as pe  # noqa: E402

RT_DIALOG, RT_VERSION = 5, 16
failures = []


def check(ok, what):
    print(("ok    " if ok else "FAIL  ") + what, flush=True)
    if not ok:
        failures.append(what)


def version_block(path):
    """(fixed file version, fixed product version, {string name: value}) of a PE file."""
    _, leaves = pe.read_resources(path)
    data = next(leaf["data"] for leaf in leaves if leaf["type"] == RT_VERSION)
    (_, fixed, children), _ = pe.version_tree(data)
    _, _, fv_ms, fv_ls, pv_ms, pv_ls = struct.unpack_from("<6I", fixed)
    split = lambda ms, ls: "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
    strings = {}
    for key, _, blocks in children:
        if key == "StringFileInfo":
            for _, _, values in blocks:
                strings.update({k: v for k, v, _ in values})
    return split(fv_ms, fv_ls), split(pv_ms, pv_ls), strings


def check_scr(path, version):
    tag = "%s: " % path
    file_version, product_version, strings = version_block(path)
    check(file_version == version and product_version == version,
          tag + "fixed versions %s and %s" % (file_version, product_version))
    commas = ", ".join(version.split("."))
    check(strings.get("FileVersion") == commas and strings.get("ProductVersion") == commas,
          tag + "version strings %r and %r" % (strings.get("FileVersion"), strings.get("ProductVersion")))
    _, leaves = pe.read_resources(path)
    dialog = pe.dialog_template(next(leaf["data"] for leaf in leaves if leaf["type"] == RT_DIALOG))
    bottom = dialog["items"][-1]["text"]
    check(bottom == "Neli Screen Saver " + version, tag + "dialog's bottom line %r" % bottom)


def check_linux(binary, dialog_module, version):
    out = subprocess.run([binary, "--version"], capture_output=True, text=True, timeout=10).stdout.strip()
    check(out == "nelisav " + version, "%s --version says %r" % (binary, out))
    with open(dialog_module, "rb") as f:
        carried = ("Neli Screen Saver %s\0" % version).encode() in f.read()
    check(carried, "%s carries the dialog's bottom line for %s" % (dialog_module, version))


def check_man(page, version):
    with open(page, encoding="utf-8") as f:
        head = f.readline()
    check('"nelisav %s"' % version in head, "%s heads with %s: %r" % (page, version, head.strip()))


def check_dist(folder, version):
    artifacts = glob.glob(os.path.join(folder, "nelisav*"))
    wanted = {os.path.join(folder, n % version) for n in
              ("nelisav_%s_amd64.deb", "nelisav-%s-setup.exe", "nelisav-%s-windows.zip")}
    stray = sorted(set(artifacts) - wanted)
    check(not stray, "%s holds no release of another version: %s" % (folder, stray))
    deb = os.path.join(folder, "nelisav_%s_amd64.deb" % version)
    setup = os.path.join(folder, "nelisav-%s-setup.exe" % version)
    archive = os.path.join(folder, "nelisav-%s-windows.zip" % version)
    if os.path.isfile(deb):
        field = subprocess.run(["dpkg-deb", "-f", deb, "Version"], capture_output=True, text=True).stdout.strip()
        check(field == version, "%s says Version: %s" % (deb, field))
    else:
        print("note  %s not built (tools/package.sh)" % deb)
    if os.path.isfile(setup):
        file_version, product_version, strings = version_block(setup)
        check(file_version == version and strings.get("ProductVersion") == version,
              "%s: version block %s, ProductVersion %r" % (setup, file_version, strings.get("ProductVersion")))
    else:
        print("note  %s not built (tools/package.sh)" % setup)
    if os.path.isfile(archive):
        with zipfile.ZipFile(archive) as z:
            names = set(z.namelist())
            top = "nelisav-%s-windows/" % version
            inside = {top + "32-bit/nelisav.scr", top + "64-bit/nelisav.scr", top + "INSTALL.txt", top + "LICENSE.txt"}
            check(inside <= names, "%s holds %s" % (archive, sorted(inside - names) or "both .scr, the text and the licence"))
            licence = z.read(top + "LICENSE.txt").decode("utf-8") if top + "LICENSE.txt" in names else ""
            check(licence.startswith("MIT License\r\n"), "its LICENSE.txt is the MIT licence with Windows line ends")
            text = z.read(top + "INSTALL.txt").decode("utf-8") if top + "INSTALL.txt" in names else ""
            check("Neli Screen Saver %s" % version in text, "its INSTALL.txt names %s" % version)
    else:
        print("note  %s not built (tools/package.sh)" % archive)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("version")
    ap.add_argument("--scr", nargs="*", default=[])
    ap.add_argument("--nelisav")
    ap.add_argument("--dialog-module", help="the dialog module the program loads for /c")
    ap.add_argument("--man", nargs="*", default=[])
    ap.add_argument("--dist")
    args = ap.parse_args()
    for scr in args.scr:
        if os.path.isfile(scr):
            check_scr(scr, args.version)
        else:
            print("note  %s not built" % scr)
    if args.nelisav:
        check_linux(args.nelisav, args.dialog_module, args.version)
    for page in args.man:
        check_man(page, args.version)
    if args.dist:
        check_dist(args.dist, args.version)
    print("%d check(s) failed" % len(failures) if failures else "every version agrees with " + args.version)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
