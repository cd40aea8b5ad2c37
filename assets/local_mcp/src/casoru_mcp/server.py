"""The server: JSON-RPC 2.0 over MCP's streamable HTTP transport on loopback.

Every request must carry this run's key in X-Casoru-Mcp-Key (the application
that started us is the only one that knows it); "/mcp" also needs the user's
bearer token, which is checked before any tool runs and handed to the
backend with each tool call, so a tool acts exactly as the user may.

Environment:
  MCP_HOST, MCP_PORT      where to listen (loopback only)
  CASORU_MCP_KEY          this run's key (required)
  CASORU_API_BASE         the backend's REST base ("https://…")
  CASORU_JWT_KEY          when set, bearers are HS256 tokens signed with it;
                          otherwise each bearer is confirmed by the backend's
                          /Account/whoami
  CASORU_MCP_CA_FILE      a further certificate authority for the backend
"""

import base64
import hashlib
import hmac
import json
import os
import signal
import socket
import ssl
import sys
import threading
import time
import urllib.error
import urllib.request
import uuid
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from casoru_mcp import __version__

PROTOCOL_VERSIONS = ("2025-03-26", "2024-11-05", "2025-06-18")
MAX_BODY = 1 << 20
BACKEND_TIMEOUT = 10
VERIFY_CACHE_SECONDS = 60
LOOPBACK_HOSTS = ("127.0.0.1", "localhost", "::1")

TOOLS = [
    {
        "name": "list_my_devices",
        "description": "List the user's smart-home devices with their state.",
        "inputSchema": {"type": "object", "properties": {}},
    },
    {
        "name": "list_extensions",
        "description": "List the user's smart plugs (extension controllers) and their sockets.",
        "inputSchema": {"type": "object", "properties": {}},
    },
    {
        "name": "toggle_socket",
        "description": "Switch one socket of a smart plug on or off.",
        "inputSchema": {
            "type": "object",
            "properties": {
                "id": {"type": "string", "description": "The socket's id."},
                "on": {"type": "boolean", "description": "On (true) or off (false); toggles when absent."},
            },
            "required": ["id"],
        },
    },
]


class Unauthorized(Exception):
    pass


class Backend:
    """The user's backend, always asked with the caller's own bearer."""

    def __init__(self, base, ca_file):
        self.base = (base or "").rstrip("/")
        self.context = ssl.create_default_context()
        if ca_file:
            self.context.load_verify_locations(cafile=ca_file)

    def call(self, method, path, bearer, body=None):
        if not self.base:
            raise RuntimeError("no backend address (CASORU_API_BASE)")
        data = None if body is None else json.dumps(body).encode("utf-8")
        request = urllib.request.Request(self.base + path, data=data, method=method)
        request.add_header("Authorization", bearer)
        request.add_header("Accept", "application/json")
        if data is not None:
            request.add_header("Content-Type", "application/json")
        try:
            with urllib.request.urlopen(request, timeout=BACKEND_TIMEOUT, context=self.context) as answer:
                raw = answer.read(MAX_BODY + 1)
        except urllib.error.HTTPError as e:
            if e.code in (401, 403):
                raise Unauthorized("the backend refused the token") from None
            raise RuntimeError("backend %d" % e.code) from None
        if len(raw) > MAX_BODY:
            raise RuntimeError("backend answer too large")
        return json.loads(raw.decode("utf-8")) if raw else None


class TokenCheck:
    """Whether a bearer belongs to a signed-in user."""

    def __init__(self, backend, jwt_key):
        self.backend = backend
        self.jwt_key = jwt_key.encode("utf-8") if jwt_key else None
        self.lock = threading.Lock()
        self.confirmed = {}  # sha256 of the bearer -> expiry (monotonic)

    @property
    def mode(self):
        return "jwt-key" if self.jwt_key else "api-verify"

    def verify(self, bearer):
        if not bearer.startswith("Bearer ") or len(bearer) <= 7:
            raise Unauthorized("missing bearer token")
        token = bearer[7:].strip()
        if self.jwt_key:
            self._verify_jwt(token)
            return
        digest = hashlib.sha256(token.encode("utf-8")).hexdigest()
        now = time.monotonic()
        with self.lock:
            if self.confirmed.get(digest, 0) > now:
                return
        self.backend.call("GET", "/Account/whoami", bearer)
        with self.lock:
            self.confirmed[digest] = now + VERIFY_CACHE_SECONDS

    def _verify_jwt(self, token):
        parts = token.split(".")
        if len(parts) != 3:
            raise Unauthorized("malformed token")
        try:
            header = json.loads(_b64url(parts[0]))
            payload = json.loads(_b64url(parts[1]))
            signature = _b64url(parts[2])
        except (ValueError, UnicodeDecodeError):
            raise Unauthorized("malformed token") from None
        if not isinstance(header, dict) or header.get("alg") != "HS256" or not isinstance(payload, dict):
            raise Unauthorized("unsupported token")
        expected = hmac.new(self.jwt_key, (parts[0] + "." + parts[1]).encode("ascii"), hashlib.sha256).digest()
        if not hmac.compare_digest(expected, signature):
            raise Unauthorized("bad signature")
        exp = payload.get("exp")
        if isinstance(exp, (int, float)) and exp < time.time():
            raise Unauthorized("token expired")


def _b64url(text):
    return base64.urlsafe_b64decode(text + "=" * (-len(text) % 4))


def _text(text, is_error=False):
    result = {"content": [{"type": "text", "text": text}]}
    if is_error:
        result["isError"] = True
    return result


class Tools:
    def __init__(self, backend):
        self.backend = backend

    def plugs(self, bearer):
        answer = self.backend.call("GET", "/dev/mcp/plugs", bearer)
        data = answer.get("data", answer) if isinstance(answer, dict) else answer
        if isinstance(data, dict):
            data = data.get("extensions") or data.get("Extensions") or []
        return data if isinstance(data, list) else []

    def call(self, name, arguments, bearer):
        if name in ("list_my_devices", "list_extensions"):
            lines = []
            for plug in self.plugs(bearer):
                if not isinstance(plug, dict):
                    continue
                sockets = ", ".join(
                    "%s [%s] %s" % (s.get("name") or plug.get("deviceName"), s.get("id"), "on" if s.get("status") else "off")
                    for s in plug.get("sockets") or []
                    if isinstance(s, dict)
                )
                lines.append("%s (%s): %s" % (plug.get("deviceName"), "online" if plug.get("isAlive") else "offline", sockets))
            return _text("\n".join(lines) if lines else "No devices.")
        if name == "toggle_socket":
            socket_id = arguments.get("id")
            if not isinstance(socket_id, str) or not socket_id:
                return _text("id is required", True)
            body = {"socketId": socket_id}
            if isinstance(arguments.get("on"), bool):
                body["on"] = arguments["on"]
            answer = self.backend.call("POST", "/dev/mcp/toggle", bearer, body)
            message = answer.get("message") if isinstance(answer, dict) else None
            return _text(message or "toggled %s" % socket_id)
        return _text("unknown tool %s" % name, True)


class RpcError(Exception):
    def __init__(self, code, message):
        super().__init__(message)
        self.code = code
        self.message = message


class McpServer(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, address, key, backend, check):
        if ":" in address[0]:
            self.address_family = socket.AF_INET6
        super().__init__(address, Handler)
        self.key = key.encode("utf-8")
        self.check = check
        self.tools = Tools(backend)
        self.sessions = set()
        self.sessions_lock = threading.Lock()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "casoru_mcp/" + __version__

    def log_message(self, format, *args):
        # Request lines carry nothing secret, but nothing here needs them.
        pass

    def _send(self, status, body=None, headers=None):
        data = b"" if body is None else json.dumps(body).encode("utf-8")
        self.send_response(status)
        if body is not None:
            self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        self.end_headers()
        if data:
            self.wfile.write(data)

    def _rpc_error(self, status, code, message, id_=None):
        self._send(status, {"jsonrpc": "2.0", "error": {"code": code, "message": message}, "id": id_})

    def _key_ok(self):
        given = (self.headers.get("X-Casoru-Mcp-Key") or "").encode("utf-8")
        return hmac.compare_digest(given, self.server.key)

    def _path(self):
        return self.path.split("?", 1)[0]

    def _refuse_without_key(self):
        if self._key_ok():
            return False
        # The body is not read: the connection ends with this answer.
        self.close_connection = True
        self._send(401, {"error": "unauthorized"})
        return True

    def do_GET(self):
        if self._refuse_without_key():
            return
        path = self._path()
        if path == "/health":
            self._send(200, {"ok": True, "service": "casoru_mcp", "version": __version__, "authMode": self.server.check.mode})
        elif path == "/mcp":
            # No server-initiated stream is offered.
            self._send(405, {"error": "method not allowed"}, {"Allow": "POST, DELETE"})
        else:
            self._send(404, {"error": "not found"})

    def do_DELETE(self):
        if self._refuse_without_key():
            return
        if self._path() != "/mcp":
            self._send(404, {"error": "not found"})
            return
        sid = self.headers.get("Mcp-Session-Id")
        with self.server.sessions_lock:
            known = sid in self.server.sessions
            self.server.sessions.discard(sid)
        self._send(200 if known else 404)

    def do_POST(self):
        if self._refuse_without_key():
            return
        if self._path() != "/mcp":
            self.close_connection = True
            self._send(404, {"error": "not found"})
            return
        try:
            length = int(self.headers.get("Content-Length") or "-1")
        except ValueError:
            length = -1
        if length < 0:
            self.close_connection = True
            self._rpc_error(411, -32600, "Content-Length is required")
            return
        if length > MAX_BODY:
            self.close_connection = True
            self._rpc_error(413, -32600, "request too large")
            return
        raw = self.rfile.read(length)
        try:
            message = json.loads(raw.decode("utf-8"))
        except (ValueError, UnicodeDecodeError):
            self._rpc_error(400, -32700, "Parse error")
            return
        bearer = self.headers.get("Authorization") or ""
        try:
            self.server.check.verify(bearer)
        except Unauthorized as e:
            self._send(401, {"jsonrpc": "2.0", "error": {"code": -32001, "message": "unauthorized: %s" % e}, "id": None})
            return
        except Exception as e:  # the backend could not be asked
            self._rpc_error(503, -32002, "token check failed: %s" % e)
            return

        batch = isinstance(message, list)
        messages = message if batch else [message]
        if not messages or not all(isinstance(m, dict) for m in messages):
            self._rpc_error(400, -32600, "Invalid Request")
            return
        opening = any(m.get("method") == "initialize" for m in messages)
        sid = self.headers.get("Mcp-Session-Id")
        headers = {}
        if opening:
            sid = uuid.uuid4().hex
            with self.server.sessions_lock:
                self.server.sessions.add(sid)
            headers["Mcp-Session-Id"] = sid
        else:
            with self.server.sessions_lock:
                known = sid in self.server.sessions
            if not sid:
                self._rpc_error(400, -32000, "Bad Request: no session")
                return
            if not known:
                self._rpc_error(404, -32001, "Session not found")
                return

        answers = []
        for m in messages:
            answer = self._handle(m, bearer)
            if answer is not None:
                answers.append(answer)
        if not answers:
            self._send(202, None, headers)
        else:
            self._send(200, answers if batch else answers[0], headers)

    def _handle(self, message, bearer):
        id_ = message.get("id")
        method = message.get("method")
        notification = "id" not in message
        try:
            if message.get("jsonrpc") != "2.0" or not isinstance(method, str):
                raise RpcError(-32600, "Invalid Request")
            params = message.get("params") or {}
            if not isinstance(params, dict):
                raise RpcError(-32602, "Invalid params")
            result = self._dispatch(method, params, bearer)
        except RpcError as e:
            if notification:
                return None
            return {"jsonrpc": "2.0", "id": id_, "error": {"code": e.code, "message": e.message}}
        except Unauthorized as e:
            return None if notification else {"jsonrpc": "2.0", "id": id_, "result": _text(str(e), True)}
        except Exception as e:
            if notification:
                return None
            return {"jsonrpc": "2.0", "id": id_, "error": {"code": -32603, "message": str(e)}}
        if notification:
            return None
        return {"jsonrpc": "2.0", "id": id_, "result": result}

    def _dispatch(self, method, params, bearer):
        if method == "initialize":
            asked = params.get("protocolVersion")
            return {
                "protocolVersion": asked if asked in PROTOCOL_VERSIONS else PROTOCOL_VERSIONS[0],
                "capabilities": {"tools": {"listChanged": False}},
                "serverInfo": {"name": "casoru_mcp", "version": __version__},
            }
        if method.startswith("notifications/"):
            return {}
        if method == "ping":
            return {}
        if method == "tools/list":
            return {"tools": TOOLS}
        if method == "tools/call":
            name = params.get("name")
            arguments = params.get("arguments") or {}
            if not isinstance(name, str) or not isinstance(arguments, dict):
                raise RpcError(-32602, "Invalid params")
            try:
                return self.server.tools.call(name, arguments, bearer)
            except Unauthorized:
                raise
            except Exception as e:
                return _text(str(e), True)
        raise RpcError(-32601, "Method not found: %s" % method)


def main():
    host = os.environ.get("MCP_HOST", "127.0.0.1")
    key = os.environ.get("CASORU_MCP_KEY", "")
    try:
        port = int(os.environ.get("MCP_PORT", "8081"))
    except ValueError:
        port = -1
    if host not in LOOPBACK_HOSTS:
        print("casoru_mcp: MCP_HOST must be a loopback address", file=sys.stderr)
        return 2
    if not 0 < port < 65536:
        print("casoru_mcp: MCP_PORT is not a port", file=sys.stderr)
        return 2
    if len(key) < 16:
        print("casoru_mcp: CASORU_MCP_KEY is missing", file=sys.stderr)
        return 2
    backend = Backend(os.environ.get("CASORU_API_BASE", ""), os.environ.get("CASORU_MCP_CA_FILE") or None)
    check = TokenCheck(backend, os.environ.get("CASORU_JWT_KEY") or None)
    try:
        server = McpServer((host, port), key, backend, check)
    except OSError as e:
        print("casoru_mcp: cannot listen on %s:%d: %s" % (host, port, e.strerror or e), file=sys.stderr)
        return 1

    def stop(signum, frame):
        threading.Thread(target=server.shutdown, daemon=True).start()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    print("casoru_mcp %s listening on http://%s:%d (%s)" % (__version__, host, port, check.mode), flush=True)
    try:
        server.serve_forever(poll_interval=0.2)
    finally:
        server.server_close()
    return 0
