#!/usr/bin/env python3
"""Names the tests that failed and then passed when run again.

Usage: retried-tests.py TREE

Reads TREE/Testing/Temporary/LastTest.log, where ctest keeps every run of
every test of its last invocation (`--repeat until-pass:2` runs a failed
test once more; only the last run reaches ctest's summary). For each test
that failed before it passed, a line on stderr names it with the test
cases its failed runs reported ("[  FAILED  ] Suite.Case" lines of
GoogleTest), after a line that counts them. Prints nothing when no test
needed another run. Exits 0 either way: ctest's own status stands.
"""

import os
import re
import sys

# "3/208 Test: NetTest (clib_net_test)" opens a run, "Test Passed." or
# "Test Failed." (also after a time-out or a crash) ends it.
START = re.compile(r"^\d+/\d+ Test: (.*)$")
# "[  FAILED  ] NetTest.IdleTimeoutTimeline (2348 ms)", or with ", where
# TypeParam = ..." after a typed test's name.
CASE = re.compile(r"^\[  FAILED  \] ([^ ,]+\.[^ ,]+)")
# Names come from test output: kept printable and short.
LIMIT = 200


def clean(text):
    text = "".join(c if c.isprintable() else "?" for c in text)
    return text if len(text) <= LIMIT else text[:LIMIT] + "..."


def runs(lines):
    """(test, passed, failed cases) for each run, in the log's order."""
    name, cases = None, []
    for line in lines:
        line = line.rstrip("\n")
        m = START.match(line)
        if m:
            name, cases = m.group(1), []
            continue
        if name is None:
            continue
        m = CASE.match(line)
        if m and m.group(1) not in cases:
            cases.append(m.group(1))
        elif line in ("Test Passed.", "Test Failed."):
            yield name, line == "Test Passed.", cases
            name = None


def main(argv):
    if len(argv) != 2:
        print("usage: retried-tests.py TREE", file=sys.stderr)
        return 2
    log = os.path.join(argv[1], "Testing", "Temporary", "LastTest.log")
    try:
        with open(log, encoding="utf-8", errors="replace") as f:
            lines = f.readlines()
    except OSError as e:
        print("retried-tests.py: cannot read %s: %s" % (log, e.strerror), file=sys.stderr)
        return 0
    failed = {}  # test -> the cases of its failed runs
    retried = []
    for name, passed, cases in runs(lines):
        if not passed:
            seen = failed.setdefault(name, [])
            seen.extend(c for c in cases if c not in seen)
        elif name in failed and name not in retried:
            retried.append(name)
    if retried:
        print("ctest: %d test%s in %s passed only when run again:" %
              (len(retried), "" if len(retried) == 1 else "s", clean(argv[1])), file=sys.stderr)
    for name in retried:
        cases = failed[name]
        print("  %s%s" % (clean(name), ", failed first: %s" % clean(", ".join(cases)) if cases else ""),
              file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
