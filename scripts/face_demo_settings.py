#!/usr/bin/python3
"""Camera AI detection settings for the local run's face watcher demo.

  face_demo_settings.py PREFERENCES_DB DEMO_USER_ID WEBCAM_ID

When this computer keeps no detection settings yet, the synthetic webcam
WEBCAM_ID is set to watch for "Alice" and to alert the demo account by push,
with detection on. Settings already kept are left exactly as they are.
"""

import datetime
import json
import os
import sqlite3
import sys


def main():
    if len(sys.argv) != 4 or not sys.argv[2] or not sys.argv[3]:
        sys.stderr.write(__doc__)
        return 2
    path, user_id, webcam = sys.argv[1:]
    os.makedirs(os.path.dirname(path), mode=0o700, exist_ok=True)
    fresh = not os.path.exists(path)
    db = sqlite3.connect(path)
    try:
        if fresh:
            os.chmod(path, 0o600)
        db.execute("CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)")
        if db.execute("SELECT 1 FROM prefs WHERE key = 'ai_detection_config'").fetchone():
            return 0
        doc = {
            "cameras": [{
                "cameraId": webcam,
                "selectedLabels": ["Alice"],
                "notificationUsers": [{"userId": user_id, "userName": "Demo", "watchLabels": ["Alice"],
                                       "email": False, "sms": False, "push": True}],
                "notificationCooldownMinutes": 5,
                "notificationConfidenceThreshold": 50,
            }],
            "lastUpdated": datetime.datetime.now().isoformat(timespec="milliseconds"),
            "enabled": True,
        }
        # Every value is kept as JSON text; this one is a string holding JSON.
        with db:
            db.execute("INSERT INTO prefs(key, value) VALUES(?, ?)", ("ai_detection_config", json.dumps(json.dumps(doc))))
            db.execute("INSERT OR IGNORE INTO prefs(key, value) VALUES(?, ?)", ("ai_detection_enabled", "true"))
        print("  Face watcher demo: the test webcam watches for Alice and alerts the demo account")
    finally:
        db.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
