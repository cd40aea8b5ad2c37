#!/usr/bin/python3
"""A scripted stand-in for the face recogniser (standard library only).

It speaks the recogniser's line protocol and does what the image bytes say:
  b"reply:<text>"   write <text> as the reply line, unchanged
  b"exit"           end at once without a reply
  b"sleep:<s>"      wait <s> seconds, then answer a face labelled "late"
  b"stray"          first write a reply of another request, then the answer
  anything else     one face labelled "Ann", or, while a file faces.json lies
                    beside this file, the faces it lists; a "detect_objects"
                    request gets the objects of objects.json beside this file,
                    or the real recogniser's "no model" error without one
Every image received is kept as received-<n>.bin beside this file, and the
labels that came with it as labels-<n>.json. Standard
error gets "ENV <json>" once, "REQ <requestId>" per request read and
"WROTE <requestId>" per reply written.
"""

import base64
import json
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
out = sys.stdout


def err(text):
    sys.stderr.write(text + "\n")
    sys.stderr.flush()


err("ENV " + json.dumps(dict(os.environ), sort_keys=True))
count = 0
for line in sys.stdin:
    request = json.loads(line)
    rid = request.get("requestId")
    err("REQ %s %s" % (rid, request.get("command")))
    data = base64.b64decode(request.get("image", "")) if "image" in request else b""
    if "image" in request:
        count += 1
        with open(os.path.join(HERE, "received-%d.bin" % count), "wb") as f:
            f.write(data)
        with open(os.path.join(HERE, "labels-%d.json" % count), "w") as f:
            json.dump(request.get("labels"), f)
    if data.startswith(b"reply:"):
        out.write(data[6:].decode("utf-8") + "\n")
        out.flush()
        err("WROTE %s" % rid)
        continue
    if data == b"exit":
        os._exit(3)
    label = "Ann"
    if data.startswith(b"sleep:"):
        time.sleep(float(data[6:].decode()))
        label = "late"
    if data == b"stray":
        out.write(json.dumps({"faces": [{"bbox": {"x1": 0, "y1": 0, "x2": 1, "y2": 1}, "label": "stray",
                                         "confidence": 1, "isMatch": True}], "requestId": -1}) + "\n")
    if request.get("command") == "reload_faces":
        reply = {"success": True, "count": 2}
    elif request.get("command") == "detect_objects":
        if os.path.exists(os.path.join(HERE, "objects.json")):
            with open(os.path.join(HERE, "objects.json")) as f:
                reply = {"objects": json.load(f)}
        else:
            reply = {"error": "no object detection model is configured"}
    elif label == "Ann" and os.path.exists(os.path.join(HERE, "faces.json")):
        with open(os.path.join(HERE, "faces.json")) as f:
            reply = {"faces": json.load(f)}
    else:
        reply = {"faces": [{"bbox": {"x1": 0.25, "y1": 0.5, "x2": 0.75, "y2": 1},
                            "label": label, "confidence": 0.9, "isMatch": True}]}
    if rid is not None:
        reply["requestId"] = rid
    out.write(json.dumps(reply) + "\n")
    out.flush()
    err("WROTE %s" % rid)
