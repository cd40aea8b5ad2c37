#!/usr/bin/python3
"""The face recogniser that the application runs as its child process.

Requests arrive on standard input and replies leave on standard output, one
compact JSON object per line each, in request order:

  {"command": "detect_and_recognize", "image": <base64>, "labels": [...]}
      -> {"faces": [{"bbox": {"x1", "y1", "x2", "y2"}, "label", "confidence", "isMatch"}]}
  {"command": "detect_objects", "image": <base64>}
      -> {"error": ...} until an object model is configured
  {"command": "reload_faces"}
      -> {"success": true, "count": <labels enrolled>}

A request may carry "requestId"; its reply echoes it, so the application can
tell a late reply from the answer it waits for. Anything else a library prints
goes to standard error: replies are written to the saved standard output only.

Faces are found with OpenCV's Haar cascade (its file is checked against a
SHA-256 before it is loaded) and told apart with an LBPH recogniser trained
from the mirrored label pictures: <pictures root>/<folder>/metadata.json lists
each picture file and the region that holds the face. The trained model is
kept with its SHA-256 beside it and is only loaded back when the digest
matches. On reload the enrolled faces are also written to the embeddings file
as one small normalised vector per picture.

Environment:
  CASORU_PICTURES_ROOT         the mirrored label pictures
  CASORU_FACE_CASCADE          the Haar cascade file
  CASORU_FACE_CASCADE_SHA256   its expected SHA-256 (lower-case hex)
  CASORU_FACE_MODEL_FILE       where the trained LBPH model is kept
  CASORU_FACE_EMBEDDINGS_FILE  where the enrolled face vectors are written
  CASORU_FACE_DEBUG            "1": a line on standard error per request
"""

import base64
import hashlib
import json
import os
import sys
import tempfile

REPLY_OUT = sys.stdout
sys.stdout = sys.stderr

FACE_SIZE = 100
# LBPH distances below this count as a match; the confidence falls from 1 at
# distance 0 to 0.5 at the threshold and 0 at twice the threshold.
MATCH_DISTANCE = 80.0
MAX_PICTURE_BYTES = 20 * 1024 * 1024

try:
    import cv2
    import numpy as np
    IMPORT_ERROR = None
except Exception as exc:  # the reply says why instead of the child dying mute
    cv2 = None
    np = None
    IMPORT_ERROR = str(exc)


def log(text):
    sys.stderr.write(text + "\n")
    sys.stderr.flush()


def debug(text):
    if os.environ.get("CASORU_FACE_DEBUG") == "1":
        log(text)


def sha256_of(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def write_atomically(path, data):
    folder = os.path.dirname(path) or "."
    os.makedirs(folder, mode=0o700, exist_ok=True)
    fd, tmp = tempfile.mkstemp(dir=folder, prefix=".tmp-")
    try:
        with os.fdopen(fd, "wb") as f:
            f.write(data)
            f.flush()
            os.fsync(f.fileno())
        os.replace(tmp, path)
    except BaseException:
        try:
            os.unlink(tmp)
        except OSError:
            pass
        raise


class Recognizer:
    def __init__(self):
        self.cascade = None
        self.cascade_error = None
        self.model = None
        self.labels = []  # index -> label text
        self.load_cascade()
        self.load_model()

    # --- detection -----------------------------------------------------
    def load_cascade(self):
        if cv2 is None:
            self.cascade_error = "OpenCV is not available: " + IMPORT_ERROR
            return
        path = os.environ.get("CASORU_FACE_CASCADE", "")
        pin = os.environ.get("CASORU_FACE_CASCADE_SHA256", "").strip().lower()
        if not path or not os.path.isfile(path):
            self.cascade_error = "face detector file not found: " + path
            return
        if not pin:
            self.cascade_error = "face detector file has no SHA-256 pin"
            return
        actual = sha256_of(path)
        if actual != pin:
            self.cascade_error = "face detector file failed its SHA-256 check"
            log("refusing %s: SHA-256 %s, expected %s" % (path, actual, pin))
            return
        cascade = cv2.CascadeClassifier(path)
        if cascade.empty():
            self.cascade_error = "face detector file did not load"
            return
        self.cascade = cascade

    def find_faces(self, gray):
        height, width = gray.shape[:2]
        smallest = max(24, min(width, height) // 20)
        found = self.cascade.detectMultiScale(gray, scaleFactor=1.1, minNeighbors=5,
                                              minSize=(smallest, smallest))
        return [tuple(int(v) for v in f) for f in found]

    # --- the LBPH model ------------------------------------------------
    def model_path(self):
        return os.environ.get("CASORU_FACE_MODEL_FILE", "")

    def load_model(self):
        path = self.model_path()
        if cv2 is None or not path or not os.path.isfile(path):
            self.train()
            return
        try:
            with open(path + ".sha256", "r", encoding="utf-8") as f:
                pinned = f.read().split()[0].strip().lower()
            with open(path + ".labels.json", "r", encoding="utf-8") as f:
                labels = json.load(f)
            if sha256_of(path) != pinned or not isinstance(labels, list):
                raise ValueError("the saved face model failed its SHA-256 check")
            model = cv2.face.LBPHFaceRecognizer_create()
            model.read(path)
            self.model = model
            self.labels = [str(label) for label in labels]
            debug("loaded face model with %d labels" % len(self.labels))
        except Exception as exc:
            log("saved face model not used: %s" % exc)
            self.train()

    def prepare(self, gray, box):
        x, y, w, h = box
        face = gray[y:y + h, x:x + w]
        if face.size == 0:
            return None
        face = cv2.resize(face, (FACE_SIZE, FACE_SIZE), interpolation=cv2.INTER_AREA)
        return cv2.equalizeHist(face)

    def region_of(self, item, gray):
        height, width = gray.shape[:2]
        xs, ys = [], []
        for p in item.get("points") or []:
            if isinstance(p, dict) and isinstance(p.get("x"), (int, float)) and isinstance(p.get("y"), (int, float)):
                xs.append(float(p["x"]))
                ys.append(float(p["y"]))
        # Points may refer to another pixel space than the file's own.
        sx = width / float(item["imageWidth"]) if isinstance(item.get("imageWidth"), (int, float)) and item["imageWidth"] > 0 else 1.0
        sy = height / float(item["imageHeight"]) if isinstance(item.get("imageHeight"), (int, float)) and item["imageHeight"] > 0 else 1.0
        if not xs:
            x0, y0, x1, y1 = 0, 0, width, height
        else:
            x0 = int(max(0, min(xs) * sx))
            y0 = int(max(0, min(ys) * sy))
            x1 = int(min(width, max(xs) * sx))
            y1 = int(min(height, max(ys) * sy))
        if x1 - x0 < 8 or y1 - y0 < 8:
            return None
        whole = (x1 - x0) >= width * 0.95 and (y1 - y0) >= height * 0.95
        if whole and self.cascade is not None:
            faces = self.find_faces(gray)
            if faces:
                return max(faces, key=lambda f: f[2] * f[3])
        return (x0, y0, x1 - x0, y1 - y0)

    def enrolled_pictures(self):
        root = os.environ.get("CASORU_PICTURES_ROOT", "")
        if not root or not os.path.isdir(root):
            return []
        real_root = os.path.realpath(root)
        out = []
        for name in sorted(os.listdir(root)):
            folder = os.path.join(root, name)
            meta = os.path.join(folder, "metadata.json")
            if name.startswith("_") or os.path.islink(folder) or not os.path.isfile(meta):
                continue
            try:
                with open(meta, "r", encoding="utf-8") as f:
                    items = json.load(f).get("items") or []
            except Exception as exc:
                log("metadata of %s not read: %s" % (name, exc))
                continue
            for item in items:
                if not isinstance(item, dict) or not isinstance(item.get("file"), str):
                    continue
                label = item.get("label")
                path = os.path.realpath(item["file"])
                # Only files of the mirror itself are read.
                if not isinstance(label, str) or not label.strip() or not path.startswith(real_root + os.sep):
                    continue
                out.append((label.strip(), path, item))
        return out

    def train(self):
        self.model = None
        self.labels = []
        if cv2 is None:
            return 0
        faces, indexes, vectors = [], [], {}
        for label, path, item in self.enrolled_pictures():
            try:
                if os.path.getsize(path) > MAX_PICTURE_BYTES:
                    continue
                gray = cv2.imread(path, cv2.IMREAD_GRAYSCALE)
                if gray is None:
                    continue
                box = self.region_of(item, gray)
                face = self.prepare(gray, box) if box else None
                if face is None:
                    continue
            except Exception as exc:
                log("picture %s skipped: %s" % (path, exc))
                continue
            if label not in self.labels:
                self.labels.append(label)
            faces.append(face)
            indexes.append(self.labels.index(label))
            small = cv2.resize(face, (16, 16), interpolation=cv2.INTER_AREA).astype("float32") / 255.0
            vectors.setdefault(label, []).append([round(float(v), 4) for v in small.flatten()])
        if faces:
            model = cv2.face.LBPHFaceRecognizer_create()
            model.train(faces, np.array(indexes, dtype=np.int32))
            self.model = model
        self.save(vectors)
        return len(set(indexes))

    def save(self, vectors):
        path = self.model_path()
        try:
            if path:
                if self.model is not None:
                    folder = os.path.dirname(path)
                    os.makedirs(folder, mode=0o700, exist_ok=True)
                    fd, tmp = tempfile.mkstemp(dir=folder, prefix=".tmp-", suffix=".yml")
                    os.close(fd)
                    try:
                        self.model.write(tmp)
                        digest = sha256_of(tmp)
                        os.replace(tmp, path)
                    except BaseException:
                        if os.path.exists(tmp):
                            os.unlink(tmp)
                        raise
                    write_atomically(path + ".labels.json", json.dumps(self.labels).encode("utf-8"))
                    write_atomically(path + ".sha256", (digest + "\n").encode("ascii"))
                else:
                    for leftover in (path, path + ".sha256", path + ".labels.json"):
                        if os.path.exists(leftover):
                            os.unlink(leftover)
            embeddings = os.environ.get("CASORU_FACE_EMBEDDINGS_FILE", "")
            if embeddings:
                write_atomically(embeddings, json.dumps(vectors, separators=(",", ":")).encode("utf-8"))
        except Exception as exc:
            log("face model not saved: %s" % exc)

    # --- requests ------------------------------------------------------
    def decode(self, request):
        data = request.get("image")
        if not isinstance(data, str) or not data:
            raise ValueError("no image")
        raw = base64.b64decode(data, validate=True)
        image = cv2.imdecode(np.frombuffer(raw, dtype=np.uint8), cv2.IMREAD_GRAYSCALE)
        if image is None:
            raise ValueError("the image could not be decoded")
        return image

    def recognize(self, face, allowed):
        if self.model is None:
            return "Unknown", 0.0, False
        best = None
        if allowed is None:
            index, distance = self.model.predict(face)
            best = (index, distance)
        else:
            collector = cv2.face.StandardCollector_create()
            self.model.predict_collect(face, collector)
            for index, distance in collector.getResults(True):
                if 0 <= index < len(self.labels) and self.labels[index].lower() in allowed:
                    best = (index, distance)
                    break
        if best is None or not (0 <= best[0] < len(self.labels)):
            return "Unknown", 0.0, False
        index, distance = best
        confidence = max(0.0, min(1.0, 1.0 - float(distance) / (2.0 * MATCH_DISTANCE)))
        if distance <= MATCH_DISTANCE:
            return self.labels[index], confidence, True
        return "Unknown", confidence, False

    def detect_and_recognize(self, request):
        if self.cascade is None:
            return {"error": self.cascade_error or "no face detector"}
        gray = self.decode(request)
        height, width = gray.shape[:2]
        labels = request.get("labels")
        allowed = None
        if isinstance(labels, list):
            allowed = {str(label).strip().lower() for label in labels if str(label).strip()}
        equalized = cv2.equalizeHist(gray)
        faces = []
        for (x, y, w, h) in self.find_faces(equalized):
            face = self.prepare(gray, (x, y, w, h))
            label, confidence, match = self.recognize(face, allowed)
            faces.append({
                "bbox": {"x1": x / width, "y1": y / height, "x2": (x + w) / width, "y2": (y + h) / height},
                "label": label,
                "confidence": round(confidence, 4),
                "isMatch": match,
            })
        return {"faces": faces}

    def handle(self, request):
        command = request.get("command")
        if command == "detect_and_recognize":
            return self.detect_and_recognize(request)
        if command == "detect_objects":
            return {"error": "no object detection model is configured"}
        if command == "reload_faces":
            if cv2 is None:
                return {"error": "OpenCV is not available: " + IMPORT_ERROR}
            return {"success": True, "count": self.train()}
        return {"error": "unknown command: %s" % command}


def main():
    recognizer = Recognizer()
    log("face recogniser ready (%s)" % ("detector loaded" if recognizer.cascade is not None else recognizer.cascade_error))
    for line in sys.stdin:
        line = line.strip()
        if not line:
            continue
        request_id = None
        try:
            request = json.loads(line)
            if not isinstance(request, dict):
                raise ValueError("a request must be a JSON object")
            request_id = request.get("requestId")
            debug("request %s" % request.get("command"))
            reply = recognizer.handle(request)
        except Exception as exc:
            reply = {"error": str(exc) or exc.__class__.__name__}
        if request_id is not None:
            reply["requestId"] = request_id
        REPLY_OUT.write(json.dumps(reply, separators=(",", ":")) + "\n")
        REPLY_OUT.flush()


if __name__ == "__main__":
    main()
