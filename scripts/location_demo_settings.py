#!/usr/bin/python3
"""The recorded walk for a computer without a position of its own.

  location_demo_settings.py PREFERENCES_DB NMEA_FILE

Points this computer's position source at NMEA_FILE (a recording it replays
in its own time), unless the user stored a file of their own: the demo file
of an earlier checkout is replaced.
"""

import json
import os
import sqlite3
import sys

KEY = "location_nmea_file"
DEMO_SUFFIX = "/tools/devserver/demo_walk.nmea"


def main():
    if len(sys.argv) != 3 or not sys.argv[2]:
        sys.stderr.write(__doc__)
        return 2
    path, track = sys.argv[1:]
    os.makedirs(os.path.dirname(path), mode=0o700, exist_ok=True)
    fresh = not os.path.exists(path)
    db = sqlite3.connect(path)
    try:
        if fresh:
            os.chmod(path, 0o600)
        db.execute("CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)")
        row = db.execute("SELECT value FROM prefs WHERE key = ?", (KEY,)).fetchone()
        if row is not None:
            try:
                stored = json.loads(row[0])
            except ValueError:
                stored = None
            if not isinstance(stored, str) or not stored.endswith(DEMO_SUFFIX) or stored == track:
                return 0
        # Every value is kept as JSON text.
        with db:
            db.execute("INSERT OR REPLACE INTO prefs(key, value) VALUES(?, ?)", (KEY, json.dumps(track)))
    finally:
        db.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
