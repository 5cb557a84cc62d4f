#!/usr/bin/env python3
"""nelisav-trace and nelisav-render refuse what they cannot draw or write.

usage: tools_test.py TRACE RENDER
"""
import os
import resource
import signal
import stat
import subprocess
import sys
import tempfile
import unittest

TRACE = RENDER = None


def run(*argv, **kw):
    return subprocess.run(list(argv), capture_output=True, text=True, timeout=60, **kw)


def file_size_limit(size):
    """A child whose files cannot grow past size bytes, as on a disk that fills:
    writes past it fail (SIGXFSZ ignored, as a shell's trap would)."""
    def limit():
        resource.setrlimit(resource.RLIMIT_FSIZE, (size, size))
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    return limit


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

    def test_outputs_that_would_hold_no_frame(self):
        # The first kept tick is --start, or else the first step (tick 0 is never drawn).
        with tempfile.TemporaryDirectory() as d:
            gif = os.path.join(d, "a.gif")
            cases = [["--ticks", "0", "--gif", gif], ["--ticks", "1", "--gif", gif],
                     ["--ticks", "5", "--start", "6", "--gif", gif], ["--ticks", "5", "--start", "6", "--frames", d],
                     ["--ticks", "3", "--every", "4", "--frames", d], ["--ticks", "0", "--frames", d],
                     ["--ticks", "9", "--gif-step", "10", "--frames", d, "--gif", gif]]
            for args in cases:
                with self.subTest(args=args):
                    self.assert_refused(run(RENDER, "--screen", "64x48", *args), args)
                    self.assertEqual(os.listdir(d), [])
            # The last tick alone is a frame.
            r = run(RENDER, "--screen", "64x48", "--ticks", "5", "--start", "5", "--gif", gif, "--frames", d, "--quiet")
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertEqual(sorted(os.listdir(d)), ["a.gif", "frame_000005.png"])

    def test_a_file_that_could_not_be_written_whole_is_removed(self):
        # Files limited to a few kilobytes stand for a full disk: the animation
        # outgrows them, and so do the stills sooner or later. What is left
        # must be whole stills only.
        for size in (2048, 3000):
            for outputs in (["--gif", "a.gif"], ["--frames", "."], ["--frames", ".", "--gif", "a.gif"]):
                with self.subTest(size=size, outputs=outputs), tempfile.TemporaryDirectory() as d:
                    r = run(RENDER, "--screen", "320x240", "--ticks", "40", "--quiet", *outputs, cwd=d,
                            preexec_fn=file_size_limit(size))
                    self.assertEqual(r.returncode, 1, r.stderr)
                    self.assertEqual(len(r.stderr.splitlines()), 1, r.stderr)
                    self.assertNotIn("a.gif", os.listdir(d))
                    for name in os.listdir(d):
                        with open(os.path.join(d, name), "rb") as f:
                            self.assertTrue(f.read().endswith(b"IEND\xaeB`\x82"), f"{name} is cut short")
        # A device that is always full fails the writes, and is never taken away.
        r = run(RENDER, "--screen", "320x240", "--ticks", "40", "--quiet", "--gif", "/dev/full")
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertEqual(len(r.stderr.splitlines()), 1, r.stderr)
        self.assertTrue(stat.S_ISCHR(os.stat("/dev/full").st_mode))

    def test_a_small_render_writes_both(self):
        with tempfile.TemporaryDirectory() as d:
            r = run(RENDER, "--screen", "320x240", "--ticks", "4", "--frames", d, "--gif", os.path.join(d, "a.gif"),
                    "--quiet")
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertEqual(sorted(os.listdir(d)), ["a.gif"] + [f"frame_{k:06d}.png" for k in range(1, 5)])


if __name__ == "__main__":
    TRACE, RENDER = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=sys.argv[:1], verbosity=2)
