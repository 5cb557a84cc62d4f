"""A user made for one test run.

Some programs refuse to run as root (the XScreenSaver daemon starts no hacks as
root, sway will not start at all). When the tests run as root, such a program
runs as a user made for the run, with a fresh home, and the user is removed
after; otherwise it runs as the caller, with the same fresh home.
"""
import os
import shutil
import subprocess
import tempfile
import time


class TestUser:
    def __init__(self, prefix):
        self.home = tempfile.mkdtemp(prefix=f"{prefix}-")
        os.chmod(self.home, 0o755)
        self.name = None
        if os.geteuid() == 0:
            self.name = f"{prefix}{os.getpid()}"
            subprocess.run(["useradd", "-M", "-d", self.home, "-s", "/usr/sbin/nologin", self.name], check=True)
            self.own(self.home)

    def own(self, path):
        """Hands a file or folder made by the test to the user."""
        if self.name:
            shutil.chown(path, self.name)

    def command(self, argv, env):
        """argv run as the user, in exactly the environment env (HOME and PATH added)."""
        env = dict({"HOME": self.home, "PATH": "/usr/bin:/bin"}, **env)
        prefix = ["runuser", "-u", self.name, "--"] if self.name else []
        return prefix + ["env", "-i"] + [f"{k}={v}" for k, v in env.items()] + list(argv)

    def uid_option(self):
        """pgrep's -u for processes of this user."""
        return ["-u", self.name] if self.name else ["-u", str(os.getuid())]

    def remove(self):
        # userdel refuses while the user's last processes are still ending.
        for _ in range(20 if self.name else 0):
            if subprocess.run(["userdel", self.name], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode == 0:
                break
            time.sleep(0.5)
        shutil.rmtree(self.home, ignore_errors=True)
