#!/usr/bin/python3
"""A stand-in for whisper.cpp's whisper-cli, for tests and the local run.

  whisper-cli -m MODEL -f WAV -otxt -oj -nt -l auto

It accepts exactly that command line, run in the WAV's folder, and a WAV of
16 kHz mono 16-bit PCM; anything else fails with exit code 2 (arguments) or
3 (audio) and says why on standard error. It then writes WAV.json and
WAV.txt as the real program does.

What it answers comes from a plan beside it, "<this file>.plan.json":
  {"json": <object, or raw text to write>, "txt": "...", "stdout": "...",
   "stderr": "...", "exit": 0, "sleep": 0.0}
A key left out writes nothing of that kind. With a plan it also records
what it was given in "<this file>.seen.json" ({"argv": [...], "cwd": "..."}).
Without a plan it transcribes every recording as "Demo transcript".
"""

import json
import os
import sys
import time
import wave

DEFAULT_PLAN = {
    "json": {"transcription": [{"text": " Demo"}, {"text": " transcript"}]},
    "txt": " Demo transcript\n",
}


def fail(code, text):
    sys.stderr.write(text + "\n")
    sys.exit(code)


def main():
    me = os.path.abspath(sys.argv[0])
    plan_path = me + ".plan.json"
    plan = DEFAULT_PLAN
    if os.path.exists(plan_path):
        with open(plan_path, encoding="utf-8") as f:
            plan = json.load(f)
        with open(me + ".seen.json", "w", encoding="utf-8") as f:
            json.dump({"argv": sys.argv[1:], "cwd": os.getcwd()}, f)

    args = sys.argv[1:]
    if len(args) != 9 or args[0] != "-m" or args[2] != "-f" or args[4:] != ["-otxt", "-oj", "-nt", "-l", "auto"]:
        fail(2, "bad arguments: " + " ".join(args))
    model, wav = args[1], args[3]
    if not os.path.isfile(model):
        fail(2, "no model at " + model)
    if os.path.realpath(os.getcwd()) != os.path.realpath(os.path.dirname(os.path.abspath(wav))):
        fail(2, "not run in the recording's folder: " + os.getcwd())
    try:
        with wave.open(wav, "rb") as w:
            shape = (w.getnchannels(), w.getframerate(), w.getsampwidth())
    except (OSError, wave.Error, EOFError) as e:
        fail(3, "not a WAV file: " + str(e))
    if shape != (1, 16000, 2):
        fail(3, "not 16 kHz mono 16-bit: %r" % (shape,))

    time.sleep(float(plan.get("sleep", 0)))
    if "json" in plan:
        body = plan["json"]
        with open(wav + ".json", "w", encoding="utf-8") as f:
            f.write(body if isinstance(body, str) else json.dumps(body))
    if "txt" in plan:
        with open(wav + ".txt", "w", encoding="utf-8") as f:
            f.write(plan["txt"])
    sys.stdout.write(plan.get("stdout", ""))
    sys.stderr.write(plan.get("stderr", ""))
    sys.exit(int(plan.get("exit", 0)))


if __name__ == "__main__":
    main()
