#!/usr/bin/env python3
"""Runs a batch of one test program's cases in as few processes as it can.

Each program start under the sanitizers costs about half a second before the
first case runs, so the suite runs a program's cases in a few batches rather
than one process per case. What one process per case gave stays:

- a case that fails, crashes or hangs runs once more in a process of its own;
  it fails the batch only if it fails again;
- a crash or a hang mid-batch blames the case that was running and the cases
  after it still run, in a new process;
- the output names every case that failed, with its output from both tries.

The program tells the runner what it set out to run and how each case ended
through the file named by CASORU_TEST_PROGRESS (tests/support/test_main.cpp).

  case_runner.py --program BIN --name NAME --log-dir DIR --shard I/K [--exclude PATTERN]...
  case_runner.py --program BIN --name NAME --log-dir DIR --alone PATTERN
  (either with --library LIB... for the project's shared libraries BIN loads)

A program older than one of its --library files is not run: the build is
under way or stopped half-way, and a program linked before the library was
rebuilt passes the library objects laid out as they were (a request's
options built by a test and read by the client with a field the test does
not have), which crashes far from the cause.

--shard runs the I-th of K interleaved parts of the program's cases (but the
excluded ones); --alone runs each case matching PATTERN in a process of its
own. Everything the program printed is kept in DIR/NAME.log; DIR/NAME.cases
lists each case with how it ended and its time in ms; DIR/NAME.retried lists
the cases that passed only on their retry.
"""

import argparse
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

# A filter longer than this is split across processes: one argument may hold
# at most 128 KiB on Linux.
MAX_FILTER = 60000

child = None


def kill_group(proc):
    """Ends the program and whatever it started that is still running."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(proc.pid, sig)
        except ProcessLookupError:
            return
        if sig == signal.SIGTERM:
            try:
                proc.wait(timeout=3)
            except subprocess.TimeoutExpired:
                pass


def on_signal(signum, _frame):
    # CTest ends a batch past its timeout; the program's children go with it.
    if child is not None:
        kill_group(child)
    sys.exit(128 + signum)


class Run:
    """One process of the program: what it planned, started and finished."""

    def __init__(self):
        self.planned = None  # None until the program has said what it runs
        self.started = []
        self.ended = {}  # case -> (status, ms)
        self.exit_code = None
        self.timed_out = None  # the case that ran past its time, if any
        self.log_start = 0
        self.log_end = 0

    @property
    def unfinished(self):
        """The case that was running when the process stopped, if any."""
        if self.started and self.started[-1] not in self.ended:
            return self.started[-1]
        return None


def read_progress(path, run, offset):
    try:
        with open(path, "rb") as f:
            f.seek(offset)
            data = f.read()
    except FileNotFoundError:
        return offset
    end = data.rfind(b"\n") + 1
    for raw in data[:end].decode("utf-8", "replace").splitlines():
        kind, _, rest = raw.partition(" ")
        if kind == "plan":
            if run.planned is None:
                run.planned = []
            run.planned.append(rest)
        elif kind == "planned":
            if run.planned is None:
                run.planned = []
        elif kind == "start":
            run.started.append(rest)
        elif kind == "end":
            parts = rest.split(" ")
            if len(parts) >= 3:
                run.ended[parts[0]] = (parts[1], int(parts[2]))
    return offset + end


def run_program(args, log, gtest_args, shard=None):
    """Runs the program once, its output appended to log; returns a Run."""
    global child
    run = Run()
    env = dict(os.environ)
    env.pop("GTEST_TOTAL_SHARDS", None)
    env.pop("GTEST_SHARD_INDEX", None)
    if shard is not None:
        env["GTEST_TOTAL_SHARDS"] = str(shard[1])
        env["GTEST_SHARD_INDEX"] = str(shard[0])
    fd, progress = tempfile.mkstemp(prefix="progress-", dir=args.log_dir)
    os.close(fd)
    env["CASORU_TEST_PROGRESS"] = progress
    log.flush()
    run.log_start = log.tell()
    started_at = {}
    offset = 0
    try:
        child = subprocess.Popen([args.program, "--gtest_color=no"] + gtest_args, env=env,
                                 stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                                 start_new_session=True)
        while True:
            try:
                run.exit_code = child.wait(timeout=0.25)
            except subprocess.TimeoutExpired:
                pass
            offset = read_progress(progress, run, offset)
            current = run.unfinished
            if current is not None:
                started_at.setdefault(current, time.monotonic())
                if run.exit_code is None and time.monotonic() - started_at[current] > args.case_timeout:
                    run.timed_out = current
                    kill_group(child)
                    run.exit_code = child.wait()
                    offset = read_progress(progress, run, offset)
            if run.exit_code is not None:
                break
        # What the program started and left running goes with it.
        try:
            os.killpg(child.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    finally:
        child = None
        os.unlink(progress)
    log.flush()
    run.log_end = log.tell()
    return run


def case_output(log_path, run, case):
    """The program's output while case ran (to the end, if it never finished)."""
    with open(log_path, "rb") as f:
        f.seek(run.log_start)
        text = f.read(run.log_end - run.log_start).decode("utf-8", "replace")
    begin = text.find("[ RUN      ] " + case + "\n")
    if begin < 0:
        return text[-20000:]
    finished = re.compile(r"^\[ +(OK|FAILED|SKIPPED) +\] " + re.escape(case) + r" \(", re.M)
    match = finished.search(text, begin)
    stop = len(text) if match is None else text.find("\n", match.end()) + 1 or len(text)
    output = text[begin:stop]
    if len(output) > 40000:
        output = output[:10000] + "\n[... output cut ...]\n" + output[-30000:]
    return output


def exit_output(log_path, run):
    """What the program printed after its last case (a leak report, a crash at exit)."""
    if run is None:
        return ""
    with open(log_path, "rb") as f:
        f.seek(run.log_start)
        text = f.read(run.log_end - run.log_start).decode("utf-8", "replace")
    last = text.rfind("[==========]")
    return text[last:][-30000:] if last >= 0 else text[-30000:]


def outcome(run, case):
    if case in run.ended:
        status = run.ended[case][0]
        return "ok" if status == "skipped" else status
    if case == run.timed_out:
        return "timed out after %d s" % run_args.case_timeout
    return "crashed (exit status %s)" % run.exit_code


def filters(cases):
    """Cases as gtest filters, none longer than one argument may be."""
    chunk = []
    size = 0
    for case in cases:
        if chunk and size + len(case) + 1 > MAX_FILTER:
            yield ":".join(chunk)
            chunk, size = [], 0
        chunk.append(case)
        size += len(case) + 1
    if chunk:
        yield ":".join(chunk)


def list_cases(args, pattern, log):
    out = subprocess.run([args.program, "--gtest_list_tests", "--gtest_filter=" + pattern],
                         stdin=subprocess.DEVNULL, capture_output=True, text=True)
    log.write((out.stdout + out.stderr).encode())
    if out.returncode != 0:
        return None
    cases = []
    suite = ""
    for line in out.stdout.splitlines():
        if not line.strip() or line.startswith("Running main()"):
            continue
        name = line.split("#")[0].strip()
        if not line.startswith(" "):
            suite = name
        elif not name.startswith("DISABLED_") and not suite.startswith("DISABLED_"):
            cases.append(suite + name)
    return cases


class Batch:
    """The cases of one entry, their tries and what went wrong beside them."""

    def __init__(self, args, log, log_path):
        self.args = args
        self.log = log
        self.log_path = log_path
        self.order = []  # cases in the order they first ran
        self.first = {}  # case -> (outcome, ms, run)
        self.retry = {}  # case -> (outcome, run)
        self.runs = 0
        self.exit_failures = []  # runs whose cases passed but whose exit failed
        self.problems = []  # (text, run): failures that are not one case's
        self.notes = []  # what passed only on a retry, beside the cases

    def note(self, text):
        self.log.write(("\n[runner] %s\n" % text).encode())

    def run(self, gtest_args, shard=None):
        self.runs += 1
        return run_program(self.args, self.log, gtest_args, shard)

    def first_tries(self, cases=None, shard=None, exclude=None):
        """Runs cases (or the shard's) until each has run once."""
        pending = cases
        starts = 0
        while pending is None or pending:
            if pending is None:
                run = self.run(["--gtest_filter=-" + ":".join(exclude)] if exclude else [], shard)
            else:
                run = self.run(["--gtest_filter=" + next(filters(pending))])
            if run.planned is None or (run.planned and not run.started):
                # The program died before its first case; once more.
                starts += 1
                if starts < 2:
                    continue
                self.problems.append(("the program stopped before it ran a case (exit status %s)"
                                      % run.exit_code, run))
                return
            if pending is None:
                pending = list(run.planned)
            for case in run.started:
                if case not in self.first:
                    self.order.append(case)
                self.first[case] = (outcome(run, case), run.ended.get(case, ("", 0))[1], run)
            reached = set(run.started)
            pending = [case for case in pending if case not in reached]
            if run.unfinished is not None:
                continue  # a crash or a hang: the cases after it in a new process
            skipped = [case for case in run.planned if case not in reached]
            if skipped:
                self.problems.append(("the program ended (exit status %s) before it ran %s"
                                      % (run.exit_code, ", ".join(skipped)), run))
                if run.exit_code == 0:
                    return
            elif run.exit_code not in (0, 1) or (
                    run.exit_code == 1 and all(self.first[c][0] == "ok" for c in run.started)):
                # A failed case ends the program with 1; anything else after
                # the last case is the exit's own (a leak, a crash at exit).
                self.exit_failures.append(run)

    def retry_exits(self):
        """A run whose cases passed but whose exit failed (a leak, a crash in
        the teardown) runs the same cases once more, in one process."""
        for run in self.exit_failures:
            passed = [case for case in run.started if self.first[case][0] == "ok"]
            if not passed:
                self.problems.append(("the program failed at its exit (exit status %s)"
                                      % run.exit_code, run))
                continue
            again = self.run(["--gtest_filter=" + next(filters(passed))])
            if again.exit_code == 0 and all(case in again.ended for case in passed):
                self.notes.append("the exit check after %s failed once (exit status %s)"
                                  % (", ".join(passed), run.exit_code))
            else:
                self.problems.append(("the program failed at its exit after its cases passed "
                                      "(exit status %s, twice)" % again.exit_code, again))

    def retry_failures(self):
        for case in self.order:
            if self.first[case][0] == "ok":
                continue
            again = self.run(["--gtest_filter=" + case])
            second = outcome(again, case) if case in again.started else "did not run"
            if second == "ok" and again.exit_code != 0:
                second = "failed at exit (exit status %s)" % again.exit_code
            self.retry[case] = (second, again)

    def failed(self):
        return [c for c in self.order if c in self.retry and self.retry[c][0] != "ok"]

    def retried(self):
        return [c for c in self.order if c in self.retry and self.retry[c][0] == "ok"]

    def write_records(self, base):
        with open(base + ".cases", "w") as f:
            for case in self.order:
                first, ms, _ = self.first[case]
                if case in self.retry:
                    first += ", then " + self.retry[case][0]
                f.write("%s\t%s\t%d\n" % (case, first, ms))
        with open(base + ".retried", "w") as f:
            for case in self.retried():
                f.write("%s (%s, passed alone)\n" % (case, self.first[case][0]))
            for text in self.notes:
                f.write(text + "\n")

    def report(self, out, name):
        for case in self.failed():
            first, _, run = self.first[case]
            second, again = self.retry[case]
            out.write("\n[runner] ===== %s: %s =====\n" % (case, first))
            out.write(case_output(self.log_path, run, case))
            out.write("\n[runner] ===== %s, alone: %s =====\n" % (case, second))
            out.write(case_output(self.log_path, again, case))
        for text, run in self.problems:
            out.write("\n[runner] ===== %s =====\n" % text)
            out.write(exit_output(self.log_path, run))
        seconds = sum(self.first[c][1] for c in self.order) / 1000.0
        out.write("\n[runner] %s: %d cases in %d process(es), %.1f s in the cases; log %s\n"
                  % (name, len(self.order), self.runs, seconds, self.log_path))
        for case in self.retried():
            out.write("[runner] RETRIED %s (%s, passed alone)\n" % (case, self.first[case][0]))
        for text in self.notes:
            out.write("[runner] RETRIED %s\n" % text)
        for case in self.failed():
            out.write("[runner] FAILED  %s (%s; alone: %s)\n"
                      % (case, self.first[case][0], self.retry[case][0]))
        for text, _ in self.problems:
            out.write("[runner] FAILED  %s\n" % text)
        return 1 if self.failed() or self.problems else 0


def libraries_newer_than(program, libraries):
    """The libraries rebuilt after the program was linked."""
    try:
        linked = os.stat(program).st_mtime_ns
    except OSError:
        return []
    newer = []
    for library in libraries:
        try:
            if os.stat(library).st_mtime_ns > linked:
                newer.append(library)
        except OSError:
            pass
    return newer


def main():
    global run_args
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--name", required=True)
    parser.add_argument("--log-dir", required=True)
    group = parser.add_mutually_exclusive_group(required=True)
    group.add_argument("--shard", help="I/K: the I-th (from 0) of K interleaved parts")
    group.add_argument("--alone", help="each case matching this gtest pattern in its own process")
    parser.add_argument("--exclude", action="append", default=[],
                        help="with --shard: a gtest pattern of cases left out")
    parser.add_argument("--case-timeout", type=float,
                        default=float(os.environ.get("CASORU_CASE_TIMEOUT", "180")),
                        help="seconds a case may run before it counts as hung")
    parser.add_argument("--library", action="append", default=[],
                        help="a shared library of the project that the program loads")
    args = run_args = parser.parse_args()
    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGINT, on_signal)
    os.makedirs(args.log_dir, exist_ok=True)
    base = os.path.join(args.log_dir, re.sub(r"[^A-Za-z0-9_.-]", "_", args.name))
    log_path = base + ".log"
    log = open(log_path, "w+b", buffering=0)
    batch = Batch(args, log, log_path)

    stale = libraries_newer_than(args.program, args.library)
    if stale:
        for library in stale:
            batch.problems.append(("%s was rebuilt after %s was linked: finish the build before testing"
                                   % (os.path.basename(library), os.path.basename(args.program)), None))
        batch.write_records(base)
        return batch.report(sys.stdout, args.name)

    if args.alone:
        cases = list_cases(args, args.alone, log)
        if cases is None:
            batch.problems.append(("could not list the cases matching " + args.alone, None))
        elif not cases:
            batch.problems.append(("no case matches %s: take it off the list of cases run alone"
                                   % args.alone, None))
        for case in cases or []:
            batch.first_tries(cases=[case])
    else:
        index, total = (int(n) for n in args.shard.split("/"))
        batch.first_tries(shard=(index, total), exclude=args.exclude)
    batch.retry_exits()
    batch.retry_failures()
    batch.write_records(base)
    return batch.report(sys.stdout, args.name)


if __name__ == "__main__":
    sys.exit(main())
