#!/usr/bin/python3
"""The remote model catalog address for the local run.

  local_ai_demo_settings.py PREFERENCES_DB CATALOG_URL

Points the local model catalog's remote document at the local backend's
CATALOG_URL, unless the user stored an address of their own: an address of an
earlier local backend (another loopback port) is replaced.
"""

import json
import os
import sqlite3
import sys
import urllib.parse

KEY = "local_ai_remote_catalog_url"


def earlier_local_backend(address):
    try:
        url = urllib.parse.urlsplit(address)
    except ValueError:
        return False
    return url.scheme == "https" and url.hostname in ("localhost", "127.0.0.1") and url.path == "/local_ai/catalog.json"


def main():
    if len(sys.argv) != 3 or not sys.argv[2]:
        sys.stderr.write(__doc__)
        return 2
    path, catalog = sys.argv[1:]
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
            if not isinstance(stored, str) or not earlier_local_backend(stored) or stored == catalog:
                return 0
        # Every value is kept as JSON text.
        with db:
            db.execute("INSERT OR REPLACE INTO prefs(key, value) VALUES(?, ?)", (KEY, json.dumps(catalog)))
        print("  Local AI catalog: the remote catalog is the local backend's " + catalog)
    finally:
        db.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
