#!/usr/bin/python3
"""AI hosting for the local run.

  ai_host_demo_settings.py PREFERENCES_DB on|off

Stores the hosting switch ("ai_host_enabled") as the AI host screen's switch
would: with it on, every start of the application resumes hosting, so the
local backend's terminal shows this computer's registration. "on" also
switches on serving text to speech ("ai_host_serve_tts"), so the
registration offers this computer's voices.
"""

import json
import os
import sqlite3
import sys


def main():
    if len(sys.argv) != 3 or sys.argv[2] not in ("on", "off"):
        sys.stderr.write(__doc__)
        return 2
    path, state = sys.argv[1:]
    os.makedirs(os.path.dirname(path), mode=0o700, exist_ok=True)
    fresh = not os.path.exists(path)
    db = sqlite3.connect(path)
    try:
        if fresh:
            os.chmod(path, 0o600)
        db.execute("CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)")
        # Every value is kept as JSON text.
        with db:
            db.execute("INSERT OR REPLACE INTO prefs(key, value) VALUES(?, ?)",
                       ("ai_host_enabled", json.dumps(state == "on")))
            if state == "on":
                db.execute("INSERT OR REPLACE INTO prefs(key, value) VALUES(?, ?)",
                           ("ai_host_serve_tts", json.dumps(True)))
        print("  AI hosting: " + state)
    finally:
        db.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
