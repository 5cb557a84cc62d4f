"""The configuration dialog in a Japanese locale: template, centring, the shown
count, typing, the up-down control, Enter and Escape, and the settings file."""
import glob
import os
import time

import winelib
from winelib import wait_exit, wait_for

DOCS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs")
TITLE = "NELIのモンスターをぶっとばせ"
JAPANESE = {"LC_ALL": "ja_JP.UTF-8"}
# Wine's ANSI code page under C.UTF-8 is 1252, which has no kana, and its file names are UTF-8 (under a
# locale the system does not have, such as en_US.UTF-8 on a bare Debian, they would be ASCII).
WESTERN = {"LC_ALL": "C.UTF-8"}
IDOK_COMMAND = ("0x111", "1")
WM_COMMAND = 0x111


def ini_path(env):
    found = [p for p in glob.glob(os.path.join(env.windows, "*")) if os.path.basename(p).lower() == "nelisav.ini"]
    return found[0] if found else os.path.join(env.windows, "NELISAV.INI")


def write_ini(env, text, path=None):
    path = path or ini_path(env)
    if text is None:
        if os.path.exists(path):
            os.remove(path)
    else:
        with open(path, "w", newline="\r\n") as f:
            f.write(text)


def read_ini(env, path=None):
    path = path or ini_path(env)
    if not os.path.exists(path):
        return None
    with open(path, "rb") as f:
        return f.read().decode("cp932").replace("\r\n", "\n")


def dialog(env):
    answer = env.probe("dialog")
    if not answer:
        return None
    controls = {}
    for i in range(int(answer["count"])):
        p = "child%d." % i
        item = {k[len(p):]: v for k, v in answer.items() if k.startswith(p)}
        controls.setdefault(int(item["id"]), []).append(item)
    answer["controls"] = controls
    return answer


def edit_text(env):
    d = dialog(env)
    return d["controls"][1024][0]["title"] if d else None


def open_dialog(env, *args, locale=JAPANESE):
    process = env.start(winelib.install_scr(env), *args, **locale)
    d = wait_for(lambda: dialog(env) or (process.poll() is not None and "exited"), 15)
    return process, d if isinstance(d, dict) else None


def focus_edit(env, d):
    winelib.focus_x_window_of(env)
    left, top, right, bottom = map(int, d["controls"][1024][0]["rect"].split())
    env.xdotool("mousemove", left + 6, (top + bottom) // 2)
    env.xdotool("click", 1)
    time.sleep(0.2)


def case_template_and_arrows(env, path=None, docs=True):
    write_ini(env, None, path)
    process, d = open_dialog(env, "/c")
    if not env.check(d is not None, "/c opens the dialog"):
        wait_exit(process, 1)
        return
    env.check(d["title"] == TITLE, "Japanese title intact: %r" % d["title"])
    left, top, right, bottom = map(int, d["rect"].split())
    sw, sh = map(int, d["screen"].split())
    w, h = right - left, bottom - top
    want_x, want_y = ((sw - w) // 2 + 4) & ~7, (sh - h) // 2
    env.check((left, top) == (want_x, want_y), "centred at %d, %d: %d, %d" % (want_x, want_y, left, top))
    texts = {ident: [c["title"] for c in items] for ident, items in d["controls"].items()}
    env.check(texts.get(1024) == ["2"], "no settings file: the count shows 2: %r" % texts.get(1024))
    env.check("モンスターの数" in texts.get(-1, []), "the label reads モンスターの数: %r" % texts.get(-1))
    env.check(texts.get(1) == ["OK"] and texts.get(2) == ["ｷｬﾝｾﾙ"], "OK and ｷｬﾝｾﾙ buttons: %r %r"
              % (texts.get(1), texts.get(2)))
    env.check(d["updown.range"] == "1 6", "up-down range 1 to 6: %s" % d["updown.range"])
    env.check(d["controls"].get(1037, [{}])[0].get("class", "").lower() == "msctls_updown32", "up-down control")
    time.sleep(0.5)
    env.screenshot(os.path.join(env.state_dir, "dialog.png"), (left - 20, top - 20, w + 40, h + 40))
    if docs and os.path.isdir(DOCS) and os.environ.get("NELISAV_UPDATE_DOCS"):
        env.screenshot(os.path.join(DOCS, "windows-dialog.png"), (left - 20, top - 20, w + 40, h + 40))

    # The up arrow, clicked past the top, stops at 6; the Down key, pressed past the bottom, at 1.
    ul, ut, ur, ub = map(int, d["controls"][1037][0]["rect"].split())
    winelib.focus_x_window_of(env)
    seen = []
    for _ in range(7):
        env.xdotool("mousemove", (ul + ur) // 2, ut + 3)
        env.xdotool("click", 1)
        time.sleep(0.15)
        seen.append(edit_text(env))
    env.check(seen[-1] == "6" and all(s in {"3", "4", "5", "6"} for s in seen),
              "clicking the up arrow steps 3, 4, 5, 6 and stays: %r" % seen)
    focus_edit(env, d)
    seen = []
    for _ in range(7):
        env.xdotool("key", "Down")
        time.sleep(0.15)
        seen.append(edit_text(env))
    env.check(seen[-1] == "1" and all(s in {"1", "2", "3", "4", "5"} for s in seen),
              "the Down key steps down to 1 and stays: %r" % seen)
    env.xdotool("key", "Up")
    time.sleep(0.15)
    env.xdotool("key", "Return")
    code = wait_exit(process, 10)
    env.check(code == 1, "Enter ends the dialog with 1: %s" % code)
    ini = read_ini(env, path)
    env.check(ini is not None and "[ScSave Section]\nCharCnt=2" in ini, "NELISAV.INI holds CharCnt=2: %r" % ini)


def case_texts_in_locale(env, name, locale):
    """The dialog's Japanese texts whatever the ANSI code page: they come from the template as UTF-16."""
    write_ini(env, None)
    process, d = open_dialog(env, "/c", locale=locale)
    if not env.check(d is not None, "%s: /c opens the dialog" % name):
        wait_exit(process, 1)
        return
    texts = {ident: [c["title"] for c in items] for ident, items in d["controls"].items()}
    env.check(d["title"] == TITLE, "%s: the title reads %s: %r" % (name, TITLE, d["title"]))
    env.check("モンスターの数" in texts.get(-1, []) and texts.get(2) == ["ｷｬﾝｾﾙ"],
              "%s: the label and the Cancel button read モンスターの数, ｷｬﾝｾﾙ: %r %r" % (name, texts.get(-1), texts.get(2)))
    left, top, right, bottom = map(int, d["rect"].split())
    time.sleep(0.5)
    env.screenshot(os.path.join(env.state_dir, "dialog-%s.png" % "".join(c if c.isalnum() else "-" for c in name)),
                   (left - 20, top - 20, right - left + 40, bottom - top + 40))
    env.run(env.state["probe"], "post", d["hwnd"], WM_COMMAND, 2)
    env.check(wait_exit(process, 10) == 0, "%s: Cancel ends it with 0" % name)


def case_typed(env, path, stored, typed, expected):
    write_ini(env, None if stored is None else "[Other]\nKeep=yes\n[ScSave Section]\nCharCnt=%s\n" % stored, path)
    process, d = open_dialog(env, "/c")
    if not env.check(d is not None, "/c opens the dialog (stored %s)" % stored):
        wait_exit(process, 1)
        return
    shown = d["controls"][1024][0]["title"]
    env.check(shown == (stored if stored is not None else "2"), "stored %s is shown as %r" % (stored, shown))
    if typed is not None:
        focus_edit(env, d)
        env.xdotool("key", "End", *["BackSpace"] * 12)
        env.xdotool("type", typed)
        time.sleep(0.2)
    env.xdotool("key", "Return")
    code = wait_exit(process, 10)
    ini = read_ini(env, path) or ""
    env.check(code == 1 and "CharCnt=%d\n" % expected in ini,
              "stored %s, typed %r: exit %s, file holds CharCnt=%d" % (stored, typed, code, expected))
    if stored is not None:
        env.check("[Other]\nKeep=yes" in ini, "other sections are left as they were")


def case_cancel(env, path, how):
    before = "[ScSave Section]\nCharCnt=5\n"
    write_ini(env, before, path)
    process, d = open_dialog(env, "/c")
    if not env.check(d is not None, "/c opens the dialog before %s" % how):
        wait_exit(process, 1)
        return
    focus_edit(env, d)
    env.xdotool("type", "3")
    if how == "Escape":
        env.xdotool("key", "Escape")
    else:
        env.run(env.state["probe"], "post", d["hwnd"], WM_COMMAND, 2)
    code = wait_exit(process, 10)
    env.check(code == 0 and read_ini(env, path) == before, "%s: exit %s, file untouched" % (how, code))


def case_unsaved(env, path, windows_path):
    """A NELISAV.INI that cannot be written: OK says so in a message box, and nothing changes. A folder of that
    name stands for it, because permission bits stop no write when the suite runs as root."""
    write_ini(env, None, path)
    path = path or ini_path(env)
    os.makedirs(path)
    try:
        process, d = open_dialog(env, "/c")
        if not env.check(d is not None, "/c opens the dialog over an unwritable NELISAV.INI"):
            wait_exit(process, 1)
            return
        focus_edit(env, d)
        env.xdotool("key", "Up")
        time.sleep(0.2)
        env.run(env.state["probe"], "post", d["hwnd"], *IDOK_COMMAND)
        box = wait_for(lambda: env.probe("find", "#32770", "Neli Screen Saver"), 15)
        if env.check(box is not None, "OK over an unwritable file brings up a message box"):
            _, text = env.run(env.state["probe"], "children", box["hwnd"])   # the text runs over several lines
            env.check("could not be saved" in text and windows_path.upper() in text.upper(),
                      "the message says what was not saved, and where: %r" % text)
            left, top, right, bottom = map(int, box["rect"].split())
            env.screenshot(os.path.join(env.state_dir, "dialog-unsaved.png"), (left, top, right - left, bottom - top))
            env.check(process.poll() is None, "the dialog waits for the message to be read")
            env.run(env.state["probe"], "post", box["hwnd"], *IDOK_COMMAND)
        code = wait_exit(process, 10)
        env.check(code == 1, "then OK ends the dialog with 1: %s" % code)
        env.check(os.path.isdir(path) and not os.listdir(path), "nothing was written in its place")
    finally:
        os.rmdir(path)


def press_ok_expecting_message(env, d, process, what):
    """Presses OK, which should bring up the message box; returns its text (or None) after closing it and
    waiting for the dialog to end."""
    env.run(env.state["probe"], "post", d["hwnd"], *IDOK_COMMAND)
    box = wait_for(lambda: env.probe("find", "#32770", "Neli Screen Saver"), 15)
    text = None
    if env.check(box is not None, "%s: OK brings up a message box" % what):
        _, text = env.run(env.state["probe"], "children", box["hwnd"])
        left, top, right, bottom = map(int, box["rect"].split())
        env.screenshot(os.path.join(env.state_dir, "dialog-refused.png"), (left, top, right - left, bottom - top))
        env.run(env.state["probe"], "post", box["hwnd"], *IDOK_COMMAND)
    code = wait_exit(process, 10)
    env.check(code == 1, "%s: then OK ends the dialog with 1: %s" % (what, code))
    return text


def case_too_large(env, path, windows_path, locale=JAPANESE):
    """A settings file larger than the saver's own can be (40 MB of other sections after the saver's): the
    dialog shows the count from its start, and OK leaves every byte as it was and says why."""
    head = b"[ScSave Section]\r\nCharCnt=4\r\n[Notes]\r\n"
    note = b"; a note kept by another program, which must survive the dialog's OK\r\n"
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(head)
        f.write(note * (40_000_000 // len(note)))
        f.write(b"[Other]\r\nKeep=yes\r\n")
    size, mtime = os.path.getsize(path), os.stat(path).st_mtime_ns
    process, d = open_dialog(env, "/c", locale=locale)
    if not env.check(d is not None, "/c opens the dialog over a 40 MB settings file"):
        wait_exit(process, 1)
        return
    env.check(d["controls"][1024][0]["title"] == "4", "the count is read from the file's start: %r"
              % d["controls"][1024][0]["title"])
    text = press_ok_expecting_message(env, d, process, "a 40 MB settings file") or ""
    env.check("could not be saved" in text and windows_path.upper() in text.upper() and "32 MiB" in text,
              "the message gives the path and the reason: %r" % text)
    with open(path, "rb") as f:
        env.check(f.read(len(head)) == head and os.path.getsize(path) == size and os.stat(path).st_mtime_ns == mtime,
                  "the file is left byte for byte")
        f.seek(size - 64)
        env.check(f.read().endswith(b"[Other]\r\nKeep=yes\r\n"), "its last section is still there")
    os.remove(path)


def case_unclosed_quote(env):
    # The whole line is the program path: no arguments, so the dialog opens without an owner.
    scr = winelib.install_scr(env)
    spawner = env.start(env.state["probe"], "spawn", (b'"' + scr.encode()).hex(), "20000", scr)
    d = wait_for(lambda: dialog(env), 15)
    env.check(d is not None, "a program path with an unclosed quote opens the dialog")
    if d:
        env.run(env.state["probe"], "post", d["hwnd"], WM_COMMAND, 2)
    wait_exit(spawner, 15)
    out = spawner.stdout.read()
    env.check("exit=0" in out, "and Cancel ends it with 0: %r" % out.strip())


# The count stored before, the text typed over it (None: nothing typed), the count OK saves.
TYPED = ((None, None, 2), ("9", None, 6), ("0", None, 1), ("3", "7", 6), ("3", "3000000000", 1), ("3", "abc", 1),
         ("1", "4", 4))


def settings_cases(env, path, windows_path):
    """What OK, Escape and Cancel do with the settings file the build keeps (path here, None for the Windows
    folder's NELISAV.INI in whatever case it is spelt; windows_path to the program): counts kept in range,
    other sections kept, a file that cannot be written, one too large."""
    for stored, typed, expected in TYPED:
        case_typed(env, path, stored, typed, expected)
    case_cancel(env, path, "Escape")
    case_cancel(env, path, "Cancel")
    case_unsaved(env, path, windows_path)
    case_too_large(env, path or ini_path(env), windows_path)


def run_group(env):
    case_template_and_arrows(env)
    case_texts_in_locale(env, "code page 1252", WESTERN)
    settings_cases(env, None, r"C:\windows\NELISAV.INI")
    case_unclosed_quote(env)


if __name__ == "__main__":
    winelib.main_for(run_group)
