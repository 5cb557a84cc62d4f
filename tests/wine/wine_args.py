"""Run modes that end without a window: the exit code for each argument text."""
import os
import shutil

import winelib

MINUS_ONE = 0xFFFFFFFF

# Argument text after the program name, and the exit code it must give.
CASES = [
    (b"/x", MINUS_ONE),
    (b"x", MINUS_ONE),
    (b"1", MINUS_ONE),
    (b"/\ts", MINUS_ONE),            # only blanks, '-' and '/' are stepped over before the letter
    (b"/p", MINUS_ONE),
    (b"/p 0", MINUS_ONE),
    (b"/p:1234", MINUS_ONE),         # ':' is no digit: the handle reads as 0
    (b"/p 7", MINUS_ONE),            # names no window
    (b"-L 7", MINUS_ONE),
    (b"/p 4294967297", MINUS_ONE),   # wraps to 1, which names no window
    (b"/a 1234", MINUS_ONE),         # the NT family has no password change
    (b"/A", MINUS_ONE),
    (b"\x82\xa0", MINUS_ONE),        # a double-byte character is no mode letter
]


def run_group(env):
    scr = winelib.install_scr(env)
    for args, expected in CASES:
        code = winelib.spawn(env, scr.encode() + b" " + args)
        env.check(code == expected, "%-16r exit code %s, want %d" % (args, code, expected))

    # A quoted program path with blanks in it: the arguments still start after the closing quote.
    spaced = os.path.join(env.drive_c, "Program Files", "Neli Saver")
    os.makedirs(spaced, exist_ok=True)
    shutil.copy(env.state["scr"], os.path.join(spaced, "nelisav.scr"))
    for args in (b"/x", b"/p 0"):
        code = winelib.spawn(env, b'"C:\\Program Files\\Neli Saver\\nelisav.scr" ' + args)
        env.check(code == MINUS_ONE, "quoted path with blanks, then %r: exit code %s" % (args, code))

    # The backend's fault guard: a fault inside it runs onFault with the body's argument and ends the
    # run with the fault result.
    guard = os.path.join(os.path.dirname(env.state["probe"]), "faultguard.exe")
    code, out = env.run(guard, "fault", timeout=30)
    env.check(code == 42 and out.splitlines() == ["onFault arg"], "a fault under the guard: onFault(arg), then 42: %s %r"
              % (code, out))
    code, out = env.run(guard, "plain", timeout=30)
    env.check(code == 7 and "returned 7" in out, "without a fault the body's result comes back: %s" % code)

    # What the shell sees is the low byte.
    code, _ = env.run(env.state["scr"], "/x")
    env.check(code == 255, "wine nelisav.scr /x gives the shell 255: %s" % code)


if __name__ == "__main__":
    winelib.main_for(run_group)
