#!/usr/bin/env python3
"""The suite's case runner against a stand-in test program.

The stand-in speaks what the runner reads of a real one (gtest's filter and
shard variables, its progress file, its output) and does what each case is
told to: pass, fail, fail once, crash, crash once, hang, or leave a leak that
fails the exit. Each check runs the runner as CTest would and reads its exit
status, its output and the cases it recorded.

  case_runner_test.py   # exits 1 and names the checks that failed
"""

import fnmatch
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
RUNNER = os.path.join(HERE, "case_runner.py")

STAND_IN = r'''#!/usr/bin/env python3
import fnmatch, os, sys, time
cases = [c.split("=") for c in os.environ["STAND_IN_CASES"].split(",")]
state = os.environ["STAND_IN_STATE"]
args = sys.argv[1:]
pattern = next((a.split("=", 1)[1] for a in args if a.startswith("--gtest_filter=")), "*")
positive, _, negative = pattern.partition("-")
positive = positive or "*"
def matches(name, patterns):
    return any(fnmatch.fnmatchcase(name, p) for p in patterns.split(":") if p)
selected = [(n, b) for n, b in cases if matches(n, positive) and not matches(n, negative)]
if "--gtest_list_tests" in args:
    suite = None
    for name, _ in selected:
        s, c = name.split(".")
        if s != suite:
            print(s + ".")
            suite = s
        print("  " + c)
    sys.exit(0)
total = int(os.environ.get("GTEST_TOTAL_SHARDS", "1"))
index = int(os.environ.get("GTEST_SHARD_INDEX", "0"))
selected = [c for i, c in enumerate(selected) if i % total == index]
progress = open(os.environ["CASORU_TEST_PROGRESS"], "a", buffering=1)
for name, _ in selected:
    progress.write("plan %s\n" % name)
progress.write("planned\n")
def once(name):
    marker = os.path.join(state, name)
    if os.path.exists(marker):
        return False
    open(marker, "w").close()
    return True
failed = leak = False
for name, behaviour in selected:
    print("[ RUN      ] " + name, flush=True)
    progress.write("start %s\n" % name)
    print("output of " + name, flush=True)
    if behaviour == "crash" or (behaviour == "crash_once" and once(name)):
        os._exit(139)
    if behaviour == "hang":
        time.sleep(600)
    ok = not (behaviour == "fail" or (behaviour == "fail_once" and once(name)))
    if behaviour == "leak_always" or (behaviour == "leak" and once(name)):
        leak = True
    print("[       OK ] %s (1 ms)" % name if ok else "[  FAILED  ] %s (1 ms)" % name, flush=True)
    progress.write("end %s %s 7\n" % (name, "ok" if ok else "failed"))
    failed = failed or not ok
print("[==========] done", flush=True)
if leak:
    print("ERROR: LeakSanitizer: detected memory leaks", flush=True)
    sys.exit(23)
sys.exit(1 if failed else 0)
'''


def run(cases, *runner_args, library_age=None):
    """Runs the runner over a stand-in with these (name, behaviour) cases;
    with library_age, also over a library of the stand-in's that many
    seconds older (negative: newer) than the stand-in."""
    work = tempfile.mkdtemp(prefix="case-runner-test-")
    program = os.path.join(work, "stand_in")
    with open(program, "w") as f:
        f.write(STAND_IN)
    os.chmod(program, 0o755)
    if library_age is not None:
        library = os.path.join(work, "libstand_in.so")
        open(library, "w").close()
        linked = os.stat(program).st_mtime
        os.utime(library, (linked - library_age, linked - library_age))
        runner_args = ("--library", library) + runner_args
    state = os.path.join(work, "state")
    os.mkdir(state)
    env = dict(os.environ, STAND_IN_CASES=",".join("%s=%s" % c for c in cases), STAND_IN_STATE=state)
    logs = os.path.join(work, "logs")
    out = subprocess.run([sys.executable, RUNNER, "--program", program, "--name", "entry",
                          "--log-dir", logs, "--case-timeout", "2"] + list(runner_args),
                         env=env, capture_output=True, text=True, timeout=120)
    recorded = {}
    if os.path.exists(os.path.join(logs, "entry.cases")):
        with open(os.path.join(logs, "entry.cases")) as f:
            for line in f:
                name, outcome, _ = line.rstrip("\n").split("\t")
                recorded[name] = outcome
    return out.returncode, out.stdout, recorded


CHECKS = []


def check(fn):
    CHECKS.append(fn)
    return fn


@check
def a_passing_batch_passes_in_one_process():
    status, out, recorded = run([("A.one", "ok"), ("A.two", "ok"), ("B.three", "ok")], "--shard", "0/1")
    assert status == 0, out
    assert recorded == {"A.one": "ok", "A.two": "ok", "B.three": "ok"}, recorded
    assert "3 cases in 1 process(es)" in out, out


@check
def shards_split_the_cases_and_leave_out_the_excluded():
    cases = [("A.c%d" % i, "ok") for i in range(7)] + [("Apart.x", "ok")]
    seen = []
    for i in range(3):
        status, out, recorded = run(cases, "--shard", "%d/3" % i, "--exclude", "Apart.*")
        assert status == 0, out
        seen += recorded
    assert sorted(seen) == ["A.c%d" % i for i in range(7)], seen


@check
def a_case_failing_twice_fails_the_entry_by_name_with_both_outputs():
    status, out, recorded = run([("A.one", "ok"), ("A.bad", "fail"), ("A.three", "ok")], "--shard", "0/1")
    assert status == 1, out
    assert "[runner] FAILED  A.bad (failed; alone: failed)" in out, out
    assert out.count("output of A.bad") == 2, out
    assert "output of A.one" not in out, out
    assert recorded["A.bad"] == "failed, then failed" and recorded["A.three"] == "ok", recorded


@check
def a_case_failing_once_passes_on_its_retry_and_is_named():
    status, out, recorded = run([("A.flaky", "fail_once"), ("A.two", "ok")], "--shard", "0/1")
    assert status == 0, out
    assert "[runner] RETRIED A.flaky" in out, out
    assert recorded["A.flaky"] == "failed, then ok", recorded


@check
def a_crash_blames_its_case_and_the_cases_after_it_still_run():
    cases = [("A.one", "ok"), ("A.boom", "crash"), ("A.three", "ok"), ("A.four", "ok")]
    status, out, recorded = run(cases, "--shard", "0/1")
    assert status == 1, out
    assert recorded == {"A.one": "ok", "A.boom": "crashed (exit status 139), then crashed (exit status 139)",
                        "A.three": "ok", "A.four": "ok"}, recorded
    assert "FAILED  A.boom" in out, out


@check
def a_crash_once_passes_on_the_retry():
    status, out, recorded = run([("A.boom", "crash_once"), ("A.two", "ok")], "--shard", "0/1")
    assert status == 0, out
    assert recorded["A.two"] == "ok", recorded
    assert "RETRIED A.boom" in out, out


@check
def a_hung_case_is_ended_and_the_rest_runs():
    status, out, recorded = run([("A.stuck", "hang"), ("A.two", "ok")], "--shard", "0/1")
    assert status == 1, out
    assert recorded["A.stuck"].startswith("timed out after 2 s"), recorded
    assert recorded["A.two"] == "ok", recorded


@check
def a_leak_at_exit_fails_only_when_it_comes_back():
    status, out, _ = run([("A.one", "ok"), ("A.leaky", "leak")], "--shard", "0/1")
    assert status == 0 and "RETRIED the exit check after A.one, A.leaky" in out, out
    status, out, _ = run([("A.one", "ok"), ("A.leaky", "leak_always")], "--shard", "0/1")
    assert status == 1 and "FAILED  the program failed at its exit" in out, out
    assert "LeakSanitizer: detected memory leaks" in out, out


@check
def cases_run_alone_each_get_their_own_process():
    status, out, recorded = run([("Own.a", "ok"), ("Own.b", "fail_once"), ("Other.c", "ok")],
                                "--alone", "Own.*")
    assert status == 0, out
    assert sorted(recorded) == ["Own.a", "Own.b"], recorded
    assert "3 process(es)" in out, out


@check
def an_alone_pattern_that_matches_nothing_fails():
    status, out, _ = run([("A.one", "ok")], "--alone", "Gone.*")
    assert status == 1 and "no case matches Gone.*" in out, out


@check
def a_program_older_than_its_library_is_not_run():
    # A build under way relinked the library but not yet the program.
    status, out, recorded = run([("A.one", "ok")], "--shard", "0/1", library_age=-5)
    assert status == 1, out
    assert "libstand_in.so was rebuilt after stand_in was linked" in out, out
    assert recorded == {}, recorded
    status, out, recorded = run([("A.one", "ok")], "--shard", "0/1", library_age=5)
    assert status == 0 and recorded == {"A.one": "ok"}, out


def main():
    failed = []
    for fn in CHECKS:
        try:
            fn()
            print("ok     " + fn.__name__)
        except AssertionError as e:
            failed.append(fn.__name__)
            print("FAILED %s\n%s" % (fn.__name__, e))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
