#!/usr/bin/env python3
# A stand-in for the local AI runner (standard library only). It does what
# behaviour.json beside it says: {"output": [base64 pieces written to
# stdout, one write each], "stderr": [texts], "exit": code, "wait": true to
# stay until SIGTERM}. First it reports its arguments and the environment
# names it was given, so tests see what the child really received.
import base64
import json
import os
import signal
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "behaviour.json")) as f:
    behaviour = json.load(f)

print("argv=" + json.dumps(sys.argv[1:]), flush=True)
print("envkeys=" + ",".join(sorted(os.environ.keys())), flush=True)
print("token=" + os.environ.get("CASORU_RUNNER_TOKEN", "<none>"), flush=True)
print("auth=" + os.environ.get("CASORU_RUNNER_AUTH_TOKEN", "<none>"), flush=True)
for piece in behaviour.get("output", []):
    sys.stdout.buffer.write(base64.b64decode(piece))
    sys.stdout.buffer.flush()
for line in behaviour.get("stderr", []):
    print(line, file=sys.stderr, flush=True)

if behaviour.get("wait"):
    stop = {"asked": False}
    signal.signal(signal.SIGTERM, lambda *_: stop.update(asked=True))
    print("waiting", flush=True)
    while not stop["asked"]:
        time.sleep(0.05)
    sys.exit(0)
sys.exit(int(behaviour.get("exit", 0)))
