#!/usr/bin/env python3
"""Every text the Linux program translates (marked with Tr() or N_() in its
source folders) has a translation in each catalogue, and no catalogue keeps a
text the program no longer has.
  check_catalogue.py PO... --sources DIR..."""
import glob
import os
import subprocess
import sys
import tempfile


def main(catalogues, folders):
    sources = sorted(f for d in folders for f in glob.glob(os.path.join(d, "*.cpp")) + glob.glob(os.path.join(d, "*.h")))
    with tempfile.TemporaryDirectory() as tmp:
        pot = os.path.join(tmp, "nelisav.pot")
        subprocess.run(["xgettext", "--language=C++", "--from-code=UTF-8", "--keyword=Tr", "--keyword=N_",
                        "-o", pot, *sources], check=True)
        failed = False
        for po in catalogues:
            # msgcmp: every text of the program translated in the catalogue (untranslated ones count as missing).
            missing = subprocess.run(["msgcmp", po, pot], capture_output=True, text=True)
            # ...and, the other way round, nothing in the catalogue that the program lost.
            stale = subprocess.run(["msgcmp", "--use-untranslated", pot, po], capture_output=True, text=True)
            for r, what in ((missing, "untranslated or missing"), (stale, "no longer in the program")):
                if r.returncode != 0:
                    failed = True
                    print("FAIL  %s: texts %s:\n%s" % (po, what, r.stderr.strip()))
            if missing.returncode == 0 and stale.returncode == 0:
                print("ok    %s translates every text of the program and no other" % po)
    return 1 if failed else 0


if __name__ == "__main__":
    at = sys.argv.index("--sources")
    sys.exit(main(sys.argv[1:at], sys.argv[at + 1:]))
