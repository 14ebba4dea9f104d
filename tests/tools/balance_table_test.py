"""Runs kettlemark-balance on hand-written progress files and checks the rows of its table.

seed_a, seed_b and seed_c are three seeds of a short game: each reaches level 5 at its own
minute, seed_b never reaches level 10 or the second location and ends on a torn line (a run
killed mid-write), and seed_a and seed_c have a stretch without purchases. gold_only has no
purchase count (lines written before the count existed), so its purchases are read from
gold falling.
"""

import os
import subprocess
import sys
import tempfile
import unittest

TOOL, FIXTURES = sys.argv[1], sys.argv[2]
del sys.argv[1:3]


def run(*files, extra=()):
    paths = [os.path.join(FIXTURES, f) for f in files]
    done = subprocess.run([TOOL, "--from-progress", *paths, *extra],
                          capture_output=True, text=True)
    rows = {}
    for line in done.stdout.splitlines():
        cells = [c.strip() for c in line.strip("|").split("|")]
        if len(cells) == 3:
            rows[cells[0]] = cells[1:]
    return done, rows


class BalanceTable(unittest.TestCase):
    def test_milestones_take_the_median_and_count_seeds_that_never_got_there(self):
        done, rows = run("seed_a.jsonl", "seed_b.jsonl", "seed_c.jsonl", extra=["--wait-window", "15"])
        self.assertEqual(done.returncode, 0, done.stderr)
        cases = {
            "level 5": ["4.0", "3.0-5.0"],
            "level 10": ["12.0", "8.0-12.0, 1 never"],  # the seed that never did counts as last
            "level 15": ["never", "never"],
            "location 2": ["14.0", "10.0-14.0, 1 never"],  # locations counted from 1
            "longest wait with nothing bought, first 15 min": ["4.0", "up to 5.0, from minute 2"],
        }
        for milestone, expected in cases.items():
            with self.subTest(milestone=milestone):
                self.assertEqual(rows.get(milestone), expected)
        self.assertIn("seed_b.jsonl:13: skipped", done.stderr, "the torn line is named, not fatal")

    def test_without_a_purchase_count_a_fall_of_gold_is_a_purchase(self):
        done, rows = run("gold_only.jsonl")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(rows["longest wait with nothing bought, first 60 min"],
                         ["5.0", "up to 5.0, from minute 2"])
        self.assertIn("falls of gold", done.stdout)

    def test_each_run_is_read_by_what_its_own_lines_carry(self):
        # seed_a's gold never falls, so read by gold it would wait its whole 12 minutes.
        done, rows = run("gold_only.jsonl", "seed_a.jsonl")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(rows["longest wait with nothing bought, first 60 min"],
                         ["5.0", "up to 5.0, from minute 2"])
        self.assertIn("purchases of gold_only.jsonl read from falls of gold", done.stdout)
        self.assertNotIn("seed_a", done.stdout)

    def test_the_curves_are_drawn_and_a_missing_file_fails_the_run(self):
        with tempfile.TemporaryDirectory() as folder:
            png = os.path.join(folder, "curves.png")
            done, _ = run("seed_a.jsonl", "seed_c.jsonl", extra=["--out", png])
            self.assertEqual(done.returncode, 0, done.stderr)
            with open(png, "rb") as f:
                self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")
        done, rows = run("seed_a.jsonl", "no_such_file.jsonl")
        self.assertEqual(done.returncode, 1)
        self.assertIn("no_such_file.jsonl", done.stderr)
        self.assertEqual(rows["level 5"], ["3.0", "3.0-3.0"], "the readable file still counts")


if __name__ == "__main__":
    unittest.main()
