#!/usr/bin/env python3
"""nelisav-trace and nelisav-render refuse what they cannot draw or write.

usage: tools_test.py TRACE RENDER
"""
import os
import subprocess
import sys
import tempfile
import unittest

TRACE = RENDER = None


def run(*argv):
    return subprocess.run(list(argv), capture_output=True, text=True, timeout=60)


class Refusals(unittest.TestCase):
    def assert_refused(self, r, what):
        self.assertEqual(r.returncode, 2, f"{what}: {r.stderr!r}")
        self.assertEqual(r.stdout, "", what)
        lines = r.stderr.strip().splitlines()
        self.assertEqual(len(lines), 1, f"{what}: {r.stderr!r}")
        self.assertTrue(lines[0].startswith(os.path.basename(r.args[0]) + ": "), lines[0])

    def test_sides_out_of_range(self):
        # What is drawn must fit 16-bit window coordinates; the trace only follows the scene's state.
        cases = [(RENDER, "--screen", "32768x100"), (RENDER, "--view", "40000x300"), (RENDER, "--screen", "100x65536"),
                 (TRACE, "--screen", "65537x100"), (TRACE, "--view", "10x70000"),
                 (RENDER, "--screen", "0x10"), (TRACE, "--view", "10x"), (TRACE, "--screen", "0x10")]
        with tempfile.TemporaryDirectory() as d:
            for tool, option, size in cases:
                extra = ["--frames", d] if tool == RENDER else []
                with self.subTest(tool=os.path.basename(tool), option=option, size=size):
                    self.assert_refused(run(tool, option, size, "--ticks", "2", *extra), size)
                    self.assertEqual(os.listdir(d), [])

    def test_the_largest_sides_are_accepted(self):
        r = run(TRACE, "--screen", "65536x4", "--view", "64x4", "--ticks", "1")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(len(r.stdout.splitlines()), 2)
        with tempfile.TemporaryDirectory() as d:
            r = run(RENDER, "--screen", "32767x8", "--view", "64x8", "--ticks", "1", "--frames", d, "--quiet")
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertEqual(os.listdir(d), ["frame_000001.png"])

    def test_missing_output_directories(self):
        with tempfile.TemporaryDirectory() as d:
            missing = os.path.join(d, "nowhere")
            for args in [["--frames", missing], ["--gif", os.path.join(missing, "a.gif")],
                         ["--frames", os.path.join(d, "file")]]:
                with self.subTest(args=args):
                    open(os.path.join(d, "file"), "w").close()
                    self.assert_refused(run(RENDER, "--screen", "64x48", "--ticks", "2", *args), args)
                    self.assertFalse(os.path.exists(missing))

    def test_a_small_render_writes_both(self):
        with tempfile.TemporaryDirectory() as d:
            r = run(RENDER, "--screen", "320x240", "--ticks", "4", "--frames", d, "--gif", os.path.join(d, "a.gif"),
                    "--quiet")
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertEqual(sorted(os.listdir(d)), ["a.gif"] + [f"frame_{k:06d}.png" for k in range(1, 5)])


if __name__ == "__main__":
    TRACE, RENDER = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
