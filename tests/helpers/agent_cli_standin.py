#!/usr/bin/python3
"""A stand-in for the command-line coding agents (claude, codex), for tests.

Copied under the agent's name into a folder on PATH. It records what it was
given in "<this file>.seen.json": {"argv": [...], "cwd": "...", "stdin":
"...", "pid": N}, written before anything else, so a test can watch a run
that never ends. What it answers comes from "<this file>.plan.json":
  {"stdout": "...", "answer": "...", "exit": 0, "sleep": 0.0}
"answer" is written to the file named after "-o" (Codex's answer file);
"sleep" waits before answering. Without a plan it prints a Claude-style
answer {"result": "Agent stand-in"} and exits with 0.
"""

import json
import os
import sys
import time


def main():
    me = os.path.abspath(sys.argv[0])
    args = sys.argv[1:]
    stdin = "" if sys.stdin is None or sys.stdin.closed else sys.stdin.read()
    with open(me + ".seen.json.part", "w", encoding="utf-8") as seen:
        json.dump({"argv": args, "cwd": os.getcwd(), "stdin": stdin, "pid": os.getpid()}, seen)
    os.replace(me + ".seen.json.part", me + ".seen.json")

    plan = {"stdout": json.dumps({"result": "Agent stand-in"})}
    if os.path.exists(me + ".plan.json"):
        with open(me + ".plan.json", encoding="utf-8") as f:
            plan = json.load(f)
    time.sleep(float(plan.get("sleep", 0)))
    if "answer" in plan and "-o" in args:
        with open(args[args.index("-o") + 1], "w", encoding="utf-8") as f:
            f.write(plan["answer"])
    sys.stdout.write(plan.get("stdout", ""))
    sys.stdout.flush()
    sys.exit(int(plan.get("exit", 0)))


if __name__ == "__main__":
    main()
