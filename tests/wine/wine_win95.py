"""The 95 family (Wine's win98 mode): the password change run, and closing
through a stand-in password verifier: refusals, the 200 ms re-ask guard, an
acceptance, that a verifier planted next to the saver is never loaded, and
that a second full-screen start brings a saver that lost the foreground back,
and a preview, which shrinks with COLORONCOLOR here, the family having no HALFTONE."""
import os
import shutil
import time

import winelib
import wine_preview
from winelib import wait_exit, wait_for

WM_KEYDOWN = 0x100
DESKTOP = r"HKCU\Control Panel\Desktop"


def test_dir(env):
    path = os.path.join(env.drive_c, "nelitest")
    os.makedirs(path, exist_ok=True)
    return path


def set_answer(env, text):
    with open(os.path.join(test_dir(env), "answer.txt"), "w") as f:
        f.write(text + "\n")


def verifier_log(env):
    try:
        with open(os.path.join(test_dir(env), "verifier.log")) as f:
            return f.read().splitlines()
    except FileNotFoundError:
        return []


def clear_log(env):
    path = os.path.join(test_dir(env), "verifier.log")
    if os.path.exists(path):
        os.remove(path)


def verify_calls(env):
    return [line for line in verifier_log(env) if line.startswith("verify ")]


def press_key(env, hwnd):
    env.run(env.state["probe"], "post", hwnd, WM_KEYDOWN, 0x20)


def case_version_and_change_password(env):
    answer = env.probe("version")
    env.check(answer is not None and answer["platform"] == "1", "win98 mode reports platform id 1: %s" % answer)
    scr = winelib.install_scr(env)
    for args in (b"/a 1234", b"/a"):
        code = winelib.spawn(env, scr.encode() + b" " + args)
        env.check(code == 0, "%r ends with 0 on the 95 family: %s" % (args, code))


def start_protected_saver(env, system_cpl):
    """/s with the stand-in verifier installed in the system folder, answering "refuse"."""
    shutil.copy(env.state["verifier"], system_cpl)
    clear_log(env)
    set_answer(env, "0")
    process, window = winelib.start_saver(env, "/s")
    if not env.check(window is not None, "/s runs with a password set"):
        wait_exit(process, 1)
        return process, None
    return process, window


def case_verifier(env, system_cpl):
    process, window = start_protected_saver(env, system_cpl)
    if window is None:
        return
    loads = [line for line in verifier_log(env) if line.startswith("loaded")]
    env.check(len(loads) == 1 and "system32" in loads[0].lower(), "the verifier is loaded from the system folder: %r"
              % loads)
    hwnd = window["hwnd"]

    press_key(env, hwnd)
    wait_for(lambda: len(verify_calls(env)) >= 1, 5)
    time.sleep(0.8)
    calls = verify_calls(env)
    env.check(len(calls) == 1 and calls[0] == "verify %s refuse" % hwnd,
              "a key asks the verifier once, with the saver window: %r" % calls)
    env.check(process.poll() is None and winelib.find_saver(env) is not None, "a refusal keeps the saver running")

    # The verifier posts WM_CLOSE as it returns: within 200 ms, refused without asking again.
    set_answer(env, "0 close")
    time.sleep(0.3)
    press_key(env, hwnd)
    wait_for(lambda: len(verify_calls(env)) >= 2, 5)
    time.sleep(1.0)
    calls = verify_calls(env)
    env.check(len(calls) == 2, "a WM_CLOSE right after the verifier returned is not asked about: %r" % calls)
    env.check(process.poll() is None, "and the saver keeps running")

    set_answer(env, "1")
    time.sleep(0.3)
    press_key(env, hwnd)
    code = wait_exit(process, 10)
    calls = verify_calls(env)
    env.check(len(calls) == 3 and calls[-1].endswith("accept"), "the next key asks again: %r" % calls)
    env.check(code == 0, "an acceptance closes the saver with 0: %s" % code)
    os.remove(system_cpl)


def foreground(env):
    return (env.probe("foreground") or {}).get("hwnd")


def case_second_start(env, system_cpl):
    """With a password the saver outlives the loss of activation (the verifier refuses the close it asks
    for), so another window can hold the foreground while it runs: a second /s must bring it back."""
    process, window = start_protected_saver(env, system_cpl)
    if window is None:
        return
    host = env.start(env.state["probe"], "parent", 200, 100)
    other = host.stdout.readline().strip().partition("=")[2]
    env.check(wait_for(lambda: foreground(env) == other, 5), "another program's window takes the foreground")
    wait_for(lambda: verify_calls(env), 5)
    time.sleep(0.5)
    env.check(process.poll() is None and verify_calls(env) == ["verify %s refuse" % window["hwnd"]],
              "losing activation asks the verifier, which refuses: the saver runs on: %r" % verify_calls(env))
    env.check(foreground(env) == other, "and the other window keeps the foreground")

    code = winelib.spawn(env, winelib.install_scr(env).encode() + b" /s")
    env.check(code == 0, "a second /s exits with 0: %s" % code)
    env.check(wait_for(lambda: foreground(env) == window["hwnd"], 5),
              "the second start makes the first saver the foreground window: %s" % foreground(env))
    again = winelib.find_saver(env)
    env.check(process.poll() is None and again is not None and again["hwnd"] == window["hwnd"],
              "the first saver keeps running with the same window")
    loads = [line for line in verifier_log(env) if line.startswith("loaded")]
    env.check(len(loads) == 1, "the second start does not load the verifier: %r" % loads)

    env.run(env.state["probe"], "post", other, 0x10)   # WM_CLOSE
    wait_exit(host, 10)
    set_answer(env, "1")
    time.sleep(0.3)
    press_key(env, window["hwnd"])
    env.check(wait_exit(process, 10) == 0, "an accepted key closes the first with 0")
    os.remove(system_cpl)


def case_planted(env):
    scr_dir = os.path.join(env.drive_c, "nelisav")
    winelib.install_scr(env)
    planted = os.path.join(scr_dir, "PASSWORD.CPL")
    shutil.copy(env.state["verifier"], planted)
    clear_log(env)
    set_answer(env, "0")
    process = env.start(r"C:\nelisav\nelisav.scr", "/s", cwd=scr_dir)
    window = wait_for(lambda: winelib.find_saver(env), 15)
    if env.check(window is not None, "/s runs from a folder holding a planted PASSWORD.CPL"):
        press_key(env, window["hwnd"])
    code = wait_exit(process, 10)
    env.check(code == 0, "with no verifier in the system folder, a key closes at once: %s" % code)
    env.check(verifier_log(env) == [], "the planted module is never loaded: %r" % verifier_log(env))
    os.remove(planted)


def run_group(env):
    env.reg_add(r"HKCU\Software\Wine", "Version", "win98")
    env.reg_add(DESKTOP, "ScreenSaveUsePassword", 1, "REG_DWORD")
    system_cpl = os.path.join(env.system, "PASSWORD.CPL")
    try:
        case_version_and_change_password(env)
        case_verifier(env, system_cpl)
        case_second_start(env, system_cpl)
        case_planted(env)
        wine_preview.case_previews(env, winelib.install_scr(env), ((152, 112),), share=0.4)
    finally:
        if os.path.exists(system_cpl):
            os.remove(system_cpl)
        env.reg_delete(DESKTOP, "ScreenSaveUsePassword")
        env.reg_delete(r"HKCU\Software\Wine", "Version")


if __name__ == "__main__":
    winelib.main_for(run_group)
