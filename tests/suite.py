"""What the end-to-end suites share: how one runs (the one test group named
first on its command line, with the saver and the suite's own tools as
options), and how its cases wait for and end the processes they start."""
import argparse
import os
import subprocess
import sys
import tempfile
import unittest


def run_group(module, add_options, *also_told):
    """Parses the command line, hands the options to `module` (and to the
    modules in `also_told` whose tests it reuses) as ARGS, runs the group and
    exits with its result."""
    ap = argparse.ArgumentParser()
    ap.add_argument("group")
    ap.add_argument("--nelisav", required=True)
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
