"""The 64-bit .scr in a 64-bit prefix on the suite's display: the argument table
with the fault guard, the full-screen and preview groups, and the dialog's cases
over the settings file this build keeps in %APPDATA%. Needs no 32-bit program: it runs
where the kernel runs none.
  wine_win64.py STATE_DIR SCR64 HELPERS64_DIR"""
import json
import os
import sys
import time

import wine_args
import wine_env
import wine_fullscreen
import wine_preview
import winelib
from winelib import wait_exit


def make_env(state_dir, scr, helpers):
    """The 64-bit prefix beside the suite's 32-bit one, sharing its Xvfb."""
    suite = winelib.Env(state_dir)
    folder = os.path.join(suite.state_dir, wine_env.WIN64_STATE)
    os.makedirs(folder, exist_ok=True)
    helpers = os.path.abspath(helpers)
    state = {"prefix": os.path.join(folder, "prefix"), "display": suite.display, "arch": "win64",
             "scr": os.path.abspath(scr), "probe": os.path.join(helpers, "nelitest.exe"),
             "verifier": os.path.join(helpers, "nelipwd.dll")}
    with open(os.path.join(folder, "env.json"), "w") as f:
        json.dump(state, f)
    env = winelib.Env(folder)
    wine_env.make_prefix(env)
    return env


def own_settings(env):
    """The 64-bit build's own settings file, %APPDATA%\\nelisav\\NELISAV.INI, as (its path here, its Windows
    path), or None when the prefix names no APPDATA folder on drive C."""
    appdata = env.probe("appdata")
    if not env.check(appdata is not None and appdata.get("appdata"), "the prefix has an APPDATA folder: %s" % appdata):
        return None
    windows_path = appdata["appdata"]
    if not env.check(windows_path[:3].upper() == "C:\\", "APPDATA is on drive C: %s" % windows_path):
        return None
    return (os.path.join(env.drive_c, *windows_path[3:].split("\\"), "nelisav", "NELISAV.INI"),
            windows_path + "\\nelisav\\NELISAV.INI")


def case_settings_in_appdata(env):
    """The 64-bit build keeps its setting in %APPDATA%\\nelisav (no virtualisation for 64-bit programs), and
    reads the Windows folder's file while it has none of its own."""
    import wine_config
    own = (own_settings(env) or (None,))[0]
    if own and os.path.exists(own):
        os.remove(own)
    wine_config.write_ini(env, "[ScSave Section]\nCharCnt=5\n")
    process, d = wine_config.open_dialog(env, "/c")
    if env.check(d is not None, "the 64-bit dialog opens"):
        shown = d["controls"][1024][0]["title"]
        env.check(shown == "5", "with no file of its own it shows the Windows folder's count: %r" % shown)
        env.run(env.state["probe"], "post", d["hwnd"], *wine_config.IDOK_COMMAND)
    code = wait_exit(process, 10)
    env.check(code == 1, "OK ends the 64-bit dialog with 1: %s" % code)
    if own:
        saved = open(own, "rb").read().decode("cp932") if os.path.exists(own) else None
        env.check(saved is not None and "CharCnt=5" in saved, "the count is saved in %s: %r" % (own, saved))
    env.check(wine_config.read_ini(env) == "[ScSave Section]\nCharCnt=5\n", "the Windows folder's file is left alone")


USER_SHELL_FOLDERS = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders"


def case_profile_in_any_script(env):
    """A per-user folder whose name the ANSI code page cannot spell: the count is saved there and read back."""
    import wine_config
    WESTERN = wine_config.WESTERN
    windows_path = "C:\\users\\山田太郎\\AppData\\Roaming"
    folder = os.path.join(env.drive_c, "users", "山田太郎", "AppData", "Roaming")
    os.makedirs(folder, exist_ok=True)
    env.reg_add(USER_SHELL_FOLDERS, "AppData", windows_path, "REG_EXPAND_SZ")
    own = os.path.join(folder, "nelisav", "NELISAV.INI")
    wine_config.write_ini(env, None)
    try:
        for shown, pressed in (("2", "Up"), ("3", None)):
            process, d = wine_config.open_dialog(env, "/c", locale=WESTERN)
            if not env.check(d is not None, "the dialog opens under code page 1252"):
                wait_exit(process, 1)
                return
            env.check(d["controls"][1024][0]["title"] == shown, "it shows %s: %r"
                      % (shown, d["controls"][1024][0]["title"]))
            if pressed:
                wine_config.focus_edit(env, d)
                env.xdotool("key", pressed)
                time.sleep(0.2)
            env.run(env.state["probe"], "post", d["hwnd"], *wine_config.IDOK_COMMAND)
            code = wait_exit(process, 10)
            env.check(code == 1, "OK ends it with 1, no message box: %s" % code)
        saved = open(own, "rb").read() if os.path.exists(own) else b""
        env.check(b"CharCnt=3" in saved, "the count is saved under %s: %r" % (windows_path, saved))
        wine_config.case_too_large(env, own, windows_path + "\\nelisav\\NELISAV.INI", WESTERN)
    finally:
        env.run("reg", "delete", USER_SHELL_FOLDERS, "/v", "AppData", "/f")
        env.reg_add(USER_SHELL_FOLDERS, "AppData", "%USERPROFILE%\\AppData\\Roaming", "REG_EXPAND_SZ")


def main(state_dir, scr, helpers):
    missing = winelib.tools_missing() + ([] if os.access(winelib.WINE64, os.X_OK) else [winelib.WINE64])
    if missing:
        winelib.log("skipped: missing " + " ".join(missing))
        return winelib.SKIP
    if not os.path.isfile(scr) or not os.path.isfile(os.path.join(helpers, "nelitest.exe")):
        winelib.log("skipped: no %s: build the win64 preset first" % scr)
        return winelib.SKIP
    env = make_env(state_dir, scr, helpers)
    try:
        answer = env.probe("dirs")
        env.check(answer is not None and os.path.isdir(os.path.join(env.windows, "syswow64")),
                  "a 64-bit prefix runs the 64-bit probe: %s" % answer)
        wine_args.run_group(env)
        wine_fullscreen.run_group(env, docs=False)
        wine_preview.run_group(env)
        case_settings_in_appdata(env)
        case_profile_in_any_script(env)
        settings = own_settings(env)
        if settings:
            # The dialog over the file it keeps, with no Windows folder's file to fall back on.
            import wine_config
            wine_config.write_ini(env, None)
            wine_config.case_template_and_arrows(env, settings[0], docs=False)
            wine_config.settings_cases(env, *settings)
        import wine_config
        for name, locale in (("64-bit, code page 1252", wine_config.WESTERN),
                             ("64-bit, code page 932", wine_config.JAPANESE)):
            wine_config.case_texts_in_locale(env, name, locale)
    finally:
        env.run("taskkill", "/f", "/im", "nelisav.scr", timeout=30)
    return env.finish()


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
