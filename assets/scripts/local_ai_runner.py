#!/usr/bin/env python3
"""Casoru local AI runner.

Started by the desktop application for the signed-in user. It checks that the
backend answers for the user, reports what it watches and then waits for
work, printing one line per event. Tokens come in the environment, never on
the command line:

  CASORU_RUNNER_TOKEN       the service token of the user's subscription
  CASORU_RUNNER_AUTH_TOKEN  the session's access token (optional)
  CASORU_CA_FILE            an extra CA the backend's certificate chains to (optional)

Only the standard library is used. The runner ends with code 0 when it is
asked to stop (SIGTERM or SIGINT).
"""

import argparse
import json
import os
import signal
import ssl
import sys
import threading
import urllib.error
import urllib.request

HEARTBEAT_SECONDS = 60
RETRY_SECONDS = 30

_stop = threading.Event()


def log(text):
    print(text, flush=True)


def parse_args(argv):
    parser = argparse.ArgumentParser(description="Casoru local AI runner")
    parser.add_argument("--user-id", required=True)
    parser.add_argument("--api-url", required=True)
    parser.add_argument("--camera-ids", default="")
    return parser.parse_args(argv)


def ssl_context():
    context = ssl.create_default_context()
    ca_file = os.environ.get("CASORU_CA_FILE", "").strip()
    if ca_file and os.path.isfile(ca_file):
        context.load_verify_locations(cafile=ca_file)
    return context


def fetch_catalog(api_url, service_token, auth_token):
    request = urllib.request.Request(api_url.rstrip("/") + "/ai-models/catalog")
    request.add_header("Accept", "application/json")
    request.add_header("X-Subscription-Token", service_token)
    if auth_token:
        request.add_header("Authorization", "Bearer " + auth_token)
    with urllib.request.urlopen(request, timeout=15, context=ssl_context()) as answer:
        body = json.loads(answer.read(4 * 1024 * 1024).decode("utf-8"))
    data = body.get("data", body) if isinstance(body, dict) else body
    if isinstance(data, dict):
        for key in ("value", "Value", "items", "Items"):
            if isinstance(data.get(key), list):
                return data[key]
        return []
    return data if isinstance(data, list) else []


def connect(args, service_token, auth_token):
    log("Connecting to " + args.api_url)
    while not _stop.is_set():
        try:
            models = fetch_catalog(args.api_url, service_token, auth_token)
            log("Connected: %d model(s) in the catalog" % len(models))
            return True
        except urllib.error.HTTPError as error:
            log("Backend answered %d; retrying in %d s" % (error.code, RETRY_SECONDS))
        except (urllib.error.URLError, OSError, ValueError) as error:
            log("Backend not reachable (%s); retrying in %d s" % (error, RETRY_SECONDS))
        _stop.wait(RETRY_SECONDS)
    return False


def main(argv):
    args = parse_args(argv)
    service_token = os.environ.get("CASORU_RUNNER_TOKEN", "").strip()
    auth_token = os.environ.get("CASORU_RUNNER_AUTH_TOKEN", "").strip()
    signal.signal(signal.SIGTERM, lambda *_: _stop.set())
    signal.signal(signal.SIGINT, lambda *_: _stop.set())

    log("Local AI runner for user " + args.user_id)
    if not service_token:
        log("No service token given; stopping.")
        return 2
    cameras = [c for c in args.camera_ids.split(",") if c.strip()]
    if cameras:
        log("Cameras: " + ", ".join(cameras))
    else:
        log("No cameras known yet")

    if connect(args, service_token, auth_token):
        log("Waiting for jobs")
        while not _stop.wait(HEARTBEAT_SECONDS):
            log("Still waiting for jobs")
    log("Runner stopping")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
