#!/usr/bin/python3
"""The speech-to-text engine for the local run.

  voice_demo_settings.py PREFERENCES_DB KIND

Makes KIND ("system", "whisperCli" or "backendCloud") the preferred engine
and the first of the engine order, as choosing it in the voice settings
would; the other kinds keep their order behind it.
"""

import json
import os
import sqlite3
import sys

KINDS = ["system", "whisperCli", "backendCloud"]


def main():
    if len(sys.argv) != 3 or sys.argv[2] not in KINDS:
        sys.stderr.write(__doc__)
        return 2
    path, kind = sys.argv[1:]
    os.makedirs(os.path.dirname(path), mode=0o700, exist_ok=True)
    fresh = not os.path.exists(path)
    db = sqlite3.connect(path)
    try:
        if fresh:
            os.chmod(path, 0o600)
        db.execute("CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)")
        order = [kind] + [k for k in KINDS if k != kind]
        # Every value is kept as JSON text.
        with db:
            db.execute("INSERT OR REPLACE INTO prefs(key, value) VALUES(?, ?)",
                       ("voiceAssist.sttEngine", json.dumps(kind)))
            db.execute("INSERT OR REPLACE INTO prefs(key, value) VALUES(?, ?)",
                       ("voiceAssist.sttPriority", json.dumps(order)))
        print("  Speech-to-text: " + kind + " first")
    finally:
        db.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
