"""What the end-to-end suites share: how one runs (the one test group named
first on its command line, with the saver and the suite's own tools as
options), how its cases wait for and end the processes they start, and how a
screenshot of a run held at a tick (NELISAV_TEST_SEED, NELISAV_TEST_TICKS) is
held against the headless renderer's frame of the same seed and tick."""
import argparse
import os
import subprocess
import sys
import tempfile
import time
import unittest


def run_group(module, add_options, *also_told):
    """Parses the command line, hands the options to `module` (and to the
    modules in `also_told` whose tests it reuses) as ARGS, runs the group and
    exits with its result."""
    ap = argparse.ArgumentParser()
    ap.add_argument("group")
    ap.add_argument("--nelisav", required=True)
    ap.add_argument("--render", required=True, help="nelisav-render, whose frames the screenshots must equal")
    add_options(ap)
    ap.add_argument("--shots", default=tempfile.gettempdir())
    args, _ = ap.parse_known_args()
    os.makedirs(args.shots, exist_ok=True)
    for m in (module, *also_told):
        m.ARGS = args
    suite = unittest.defaultTestLoader.loadTestsFromName(args.group, module)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)


def wait_exit(proc, timeout=5):
    """The process's exit status, or None when it is still running after `timeout` seconds."""
    try:
        return proc.wait(timeout)
    except subprocess.TimeoutExpired:
        return None


def stop(proc):
    """Ends a run a case is done with, whatever the case found, so that the next starts afresh."""
    if proc.poll() is None:
        proc.kill()
        proc.wait(5)


def held_run(env, seed, ticks):
    """The environment of a run seeded with `seed` whose windows keep showing its tick `ticks`."""
    return dict(env, NELISAV_TEST_SEED=str(seed), NELISAV_TEST_TICKS=str(ticks))


def rendered_frame(render, folder, name, seed, ticks, monsters, screen, view=None):
    """The renderer's picture of tick `ticks` of the scene with this seed, monster count and playfield
    (`screen`), shrunk into `view` when given; the PNG's path, folder/name-expected.png."""
    argv = [render, "--seed", str(seed), "--monsters", str(monsters), "--screen", "%dx%d" % screen,
            "--ticks", str(ticks), "--start", str(ticks), "--frames", folder, "--quiet"]
    if view:
        argv += ["--view", "%dx%d" % view]
    subprocess.run(argv, check=True, timeout=60)
    path = os.path.join(folder, name + "-expected.png")
    os.replace(os.path.join(folder, "frame_%06d.png" % ticks), path)
    return path


def differing_pixels(path, expected, crop=None):
    """How many pixels of the picture (cut to crop, (x, y, w, h), when given) differ from the expected
    one; None when the sizes differ."""
    if crop:
        x, y, w, h = crop
        cut = path[:-len(".png")] + "-cut.png"
        subprocess.run(["convert", path, "-crop", f"{w}x{h}+{x}+{y}", "+repage", cut], check=True, timeout=30)
        path = cut
    r = subprocess.run(["compare", "-metric", "AE", path, expected, "null:"], capture_output=True, text=True,
                       timeout=30)
    try:
        return int(float(r.stderr.split()[0]))
    except (IndexError, ValueError):
        return None


def wait_for_frame(case, shoot, expected, crop=None, timeout=20):
    """Screenshots (shoot() takes one and returns its path) until one shows the expected frame exactly:
    the run's tick comes after its window is up, and a compositor shows a commit a moment after it."""
    end = time.monotonic() + timeout
    while True:
        path = shoot()
        wrong = differing_pixels(path, expected, crop)
        if wrong == 0:
            return
        if time.monotonic() >= end:
            case.fail(f"{path} is not {expected}: {'another size' if wrong is None else f'{wrong} pixels differ'}")
        time.sleep(0.2)
