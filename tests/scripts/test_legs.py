"""Tests of the runner of script/test's legs (script/lib/legs.py): a failed
leg fails the run, is named at the end and shows its log's end, the others
run on; a cap on the legs at once holds; a leg's output stays in its log;
the legs not favoured yield the processors."""

import os
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

LEGS = Path(__file__).resolve().parents[2] / "script/lib/legs.py"


class Legs(unittest.TestCase):
    def setUp(self):
        self.logs = Path(self.enterContext(tempfile.TemporaryDirectory()))

    def run_legs(self, *legs, parallel=0, favour=(), after=(), beside=()):
        options = [option for leg in favour for option in ("--favour", leg)]
        options += [option for leg in beside for option in ("--beside", leg)]
        options += [option for leg in after for option in ("--after", leg)]
        return subprocess.run([sys.executable, "-B", str(LEGS), "--logs", str(self.logs), "--parallel",
                               str(parallel), *options, "--", *legs], capture_output=True, text=True,
                              timeout=60)

    def test_passing_legs_keep_their_output_in_their_logs(self):
        result = self.run_legs("one=echo first; echo said >&2", "two=echo second")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual((self.logs / "one.log").read_text(), "first\nsaid\n")
        self.assertEqual((self.logs / "two.log").read_text(), "second\n")
        self.assertNotIn("first", result.stdout.splitlines())
        self.assertEqual(result.stdout.splitlines()[-1].split(" in ")[0], "test: all 2 legs passed")

    def test_each_leg_tells_the_processor_time_of_its_children(self):
        spin = "import time; t = time.process_time()\nwhile time.process_time() - t < 1.6: pass"
        result = self.run_legs(f"busy={sys.executable} -c '{spin}'", "idle=sleep 1.6")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertRegex(result.stdout, r"test: busy: passed in \S+ \(processors 0m02s\)\n")
        self.assertRegex(result.stdout, r"test: idle: passed in \S+ \(processors 0m00s\)\n")
        self.assertIn("test: processor time: 0m02s in all\n", result.stdout)

    def test_a_failed_leg_fails_the_run_and_shows_its_log_while_the_others_run_on(self):
        marker = self.logs / "late-leg-ran"
        result = self.run_legs("broken=echo the cause; exit 3", f"late=sleep 1; touch {marker}")
        self.assertEqual(result.returncode, 1)
        self.assertTrue(marker.exists(), "the other leg was stopped")
        self.assertIn("broken| the cause", result.stdout)
        self.assertIn("broken: FAILED (exit code 3)", result.stdout)
        last = result.stdout.splitlines()[-1]
        self.assertTrue(last.startswith("test: FAILED: broken (1 of 2 legs)"), last)

    def test_the_last_lines_show_every_failed_legs_end(self):
        # A reader of only the run's last lines (CI keeps the end of the
        # output) sees each failure, the first one's too.
        result = self.run_legs("early=seq 40; echo early cause; exit 1",
                               "late=sleep 1; seq 40; echo late cause; exit 2")
        self.assertEqual(result.returncode, 1)
        lines = result.stdout.splitlines()
        after_the_last_failure = lines[lines.index(next(line for line in lines
                                                         if line.startswith("test: late: FAILED"))) + 1:]
        self.assertIn("early| early cause", after_the_last_failure)
        self.assertIn("late| late cause", after_the_last_failure)
        self.assertLessEqual(len(after_the_last_failure), 2 * 14 + 3)
        self.assertTrue(lines[-1].startswith("test: FAILED: early, late (2 of 2 legs)"), lines[-1])

    def test_a_long_log_shows_its_end_and_where_the_rest_is(self):
        result = self.run_legs("long=seq 1000; exit 1")
        shown = [line for line in result.stdout.splitlines() if line.startswith("long| ")]
        self.assertEqual(shown[-1], "long| 1000")
        self.assertIn(f"850 lines before these are in {self.logs / 'long.log'}", shown[0])

    def test_legs_beyond_the_cap_wait_for_a_free_place(self):
        # The second leg passes only when it starts after the first has ended.
        for parallel, status in ((1, 0), (0, 1)):
            with self.subTest(parallel=parallel):
                ended = self.logs / f"first-ended-{parallel}"
                result = self.run_legs(f"first=sleep 0.5; touch {ended}", f"second=test -e {ended}",
                                       parallel=parallel)
                self.assertEqual(result.returncode, status, result.stdout)

    def test_a_leg_beside_the_others_takes_no_place_among_them(self):
        # With one place, the leg beside runs while the first holds it, and
        # the last leg still waits for the first to end.
        ran, ended = self.logs / "beside-ran", self.logs / "first-ended"
        result = self.run_legs(f"first=sleep 1; test -e {ran} && touch {ended}", f"waiting=test -e {ended}",
                               f"beside=touch {ran}", parallel=1, beside=["beside"])
        self.assertEqual(result.returncode, 0, result.stdout)

    def test_a_leg_after_others_starts_when_they_passed_and_not_when_one_failed(self):
        marker = self.logs / "first-ended"
        result = self.run_legs(f"first=sleep 0.5; touch {marker}", "other=true", f"then=test -e {marker}",
                               after=["then=first,other"])
        self.assertEqual(result.returncode, 0, result.stdout)
        (self.logs / "then.log").unlink()
        result = self.run_legs("first=exit 1", "other=true", "then=echo ran", after=["then=first,other"])
        self.assertEqual(result.returncode, 1)
        self.assertIn("then: FAILED, not run: first failed", result.stdout)
        self.assertFalse((self.logs / "then.log").exists(), "the leg ran after a failed one")
        self.assertTrue(result.stdout.splitlines()[-1].startswith("test: FAILED: first, then (2 of 3 legs)"),
                        result.stdout)
        # A leg waits only for legs named before it, so that none waits for ever.
        self.assertEqual(self.run_legs("then=true", "first=true", after=["then=first"]).returncode, 2)

    def test_the_legs_not_favoured_yield(self):
        result = self.run_legs("first=nice", "second=nice", favour=["first"])
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertEqual([(self.logs / f"{leg}.log").read_text().strip() for leg in ("first", "second")],
                         [str(os.nice(0)), str(min(os.nice(0) + 10, 19))])
        # With the kernel's automatic groups, the yielding leg's session says so too.
        autogroup = Path("/proc/self/autogroup")
        if autogroup.exists():
            result = self.run_legs(f"first=cat {autogroup}", f"second=cat {autogroup}", favour=["first"])
            self.assertTrue((self.logs / "second.log").read_text().strip().endswith(" nice 10")
                            or os.nice(0) > 9,
                            (self.logs / "second.log").read_text())

    def test_a_leg_not_written_as_a_new_name_and_a_command_is_refused(self):
        # The last: the other leg's name again.
        for leg in ("no-command", "=echo", "two words=echo", "a=echo twice"):
            with self.subTest(leg=leg):
                result = self.run_legs(leg, "a=echo")
                self.assertEqual(result.returncode, 2, result.stdout)


if __name__ == "__main__":
    unittest.main()
