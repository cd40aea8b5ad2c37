"""An AI host's side of the direct data channel, on an independent WebRTC
stack (aiortc), for tests and the local backend.

Signalling goes through standard input and output, one JSON object a line,
so whoever runs it relays the hub's messages:
  in:  {"client": id, "kind": "offer" | "ice", "payload": "<JSON text>"}
  out: {"client": id, "kind": "answer" | "ice", "payload": "<JSON text>"}
The host answers each offer (closing that client's earlier peer), sends its
candidates as "ice" after the answer, adds the client's candidates, and
serves every channel a client opens: each text message that holds a JSON
request {"correlationId", "backend", "request"} gets one reply
{"correlationId", "ok": true, "result"} or {"correlationId", "ok": false,
"error"}. The engine behind it is scripted:
  - backend "vllm" is not there: "backend_unavailable:vllm";
  - a last user message "wait <ms>" is answered after that long;
  - anything else is answered at once with --reply as the assistant's text;
the result is an OpenAI-style chat completion as JSON text.
Messages that are binary or not JSON objects get no reply.

  /usr/bin/python3 -I ai_host_peer.py [--reply TEXT] [--loopback]
                                      [--max-message-size BYTES]
"""

import argparse
import asyncio
import json
import sys

import aioice.ice
from aiortc import RTCConfiguration, RTCPeerConnection, RTCSessionDescription
from aiortc.rtcsctptransport import RTCSctpCapabilities, RTCSctpTransport
from aiortc.sdp import candidate_from_sdp


def log(*parts):
    print("[ai_host_peer]", *parts, file=sys.stderr, flush=True)


def allow_loopback():
    # The ICE library leaves 127.0.0.1 out of its host candidates; a test
    # network of loopback alone needs it.
    original = aioice.ice.get_host_addresses

    def with_loopback(use_ipv4, use_ipv6):
        found = original(use_ipv4, use_ipv6)
        if use_ipv4 and "127.0.0.1" not in found:
            found.append("127.0.0.1")
        return found

    aioice.ice.get_host_addresses = with_loopback


def advertise_message_size(size):
    RTCSctpTransport.getCapabilities = classmethod(lambda cls: RTCSctpCapabilities(maxMessageSize=size))


def completion(text):
    return json.dumps(
        {
            "object": "chat.completion",
            "choices": [{"index": 0, "message": {"role": "assistant", "content": text}, "finish_reason": "stop"}],
        }
    )


async def run_engine(backend, request, reply):
    """The scripted engine: (ok, result or error code)."""
    if backend == "vllm":
        return False, "backend_unavailable:vllm"
    messages = request.get("messages") if isinstance(request, dict) else None
    if not isinstance(messages, list) or not messages:
        return False, "bad_request"
    last = messages[-1] if isinstance(messages[-1], dict) else {}
    content = last.get("content")
    if isinstance(content, str) and content.startswith("wait "):
        try:
            ms = max(0, min(int(content[5:]), 60000))
        except ValueError:
            return False, "bad_request"
        await asyncio.sleep(ms / 1000)
        return True, completion("waited %d" % ms)
    if isinstance(content, str) and content.startswith("echo "):
        return True, completion(content[5:])
    return True, completion(reply)


class Host:
    def __init__(self, reply):
        self.reply = reply
        self.peers = {}

    def send(self, client, kind, payload):
        line = json.dumps({"client": client, "kind": kind, "payload": json.dumps(payload)})
        sys.stdout.write(line + "\n")
        sys.stdout.flush()

    async def close_peer(self, client):
        pc = self.peers.pop(client, None)
        if pc is not None:
            await pc.close()

    def serve_channel(self, channel):
        log("data channel received:", channel.label)

        @channel.on("message")
        def on_message(message):
            if not isinstance(message, str):
                return
            asyncio.ensure_future(self.answer(channel, message))

    async def answer(self, channel, text):
        try:
            request = json.loads(text)
        except ValueError:
            return
        if not isinstance(request, dict):
            return
        correlation = request.get("correlationId")
        correlation = correlation if isinstance(correlation, str) else ""
        backend = request.get("backend")
        backend = backend if isinstance(backend, str) else "ollama"
        ok, value = await run_engine(backend, request.get("request"), self.reply)
        reply = {"correlationId": correlation, "ok": ok}
        reply["result" if ok else "error"] = value
        if channel.readyState == "open":
            channel.send(json.dumps(reply))

    async def on_offer(self, client, payload):
        await self.close_peer(client)
        pc = RTCPeerConnection(RTCConfiguration(iceServers=[]))
        self.peers[client] = pc

        @pc.on("datachannel")
        def on_datachannel(channel):
            self.serve_channel(channel)

        @pc.on("connectionstatechange")
        async def on_state():
            if pc.connectionState in ("failed", "closed") and self.peers.get(client) is pc:
                await self.close_peer(client)

        await pc.setRemoteDescription(RTCSessionDescription(sdp=payload["sdp"], type="offer"))
        await pc.setLocalDescription(await pc.createAnswer())
        local = pc.localDescription
        self.send(client, "answer", {"sdp": local.sdp, "type": local.type})
        log("sent answer to", client)
        # The candidates are in the answer already; they go once more one by
        # one, as a host on a trickling stack sends them.
        mline, mid = -1, None
        for line in local.sdp.splitlines():
            if line.startswith("m="):
                mline += 1
                mid = None
            elif line.startswith("a=mid:"):
                mid = line[6:]
            elif line.startswith("a=candidate:"):
                self.send(client, "ice", {"candidate": line[2:], "sdpMid": mid, "sdpMLineIndex": mline})

    async def on_ice(self, client, payload):
        pc = self.peers.get(client)
        text = payload.get("candidate")
        if pc is None or not isinstance(text, str) or not text:
            return
        candidate = candidate_from_sdp(text.split(":", 1)[1] if text.startswith("candidate:") else text)
        candidate.sdpMid = payload.get("sdpMid")
        index = payload.get("sdpMLineIndex")
        candidate.sdpMLineIndex = int(index) if isinstance(index, (int, float)) else None
        await pc.addIceCandidate(candidate)

    async def handle(self, line):
        try:
            message = json.loads(line)
            client, kind = str(message["client"]), message["kind"]
            payload = json.loads(message["payload"])
        except (ValueError, KeyError, TypeError):
            return
        if not isinstance(payload, dict):
            return
        log("WebRtcFromClient kind=" + str(kind), "client=" + client)
        try:
            if kind == "offer":
                await self.on_offer(client, payload)
            elif kind == "ice":
                await self.on_ice(client, payload)
        except Exception as error:  # a bad offer or candidate costs that client only
            log("handshake error:", repr(error))

    async def close(self):
        for client in list(self.peers):
            await self.close_peer(client)


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--reply", default="Hello from the demo computer.")
    parser.add_argument("--loopback", action="store_true")
    parser.add_argument("--max-message-size", type=int, default=0)
    args = parser.parse_args()
    if args.loopback:
        allow_loopback()
    if args.max_message_size > 0:
        advertise_message_size(args.max_message_size)

    host = Host(args.reply)
    loop = asyncio.get_running_loop()
    reader = asyncio.StreamReader(limit=1 << 22)
    await loop.connect_read_pipe(lambda: asyncio.StreamReaderProtocol(reader), sys.stdin)
    sys.stdout.write(json.dumps({"ready": True}) + "\n")
    sys.stdout.flush()
    # One line at a time, in order: a client's candidates follow its offer.
    while True:
        line = await reader.readline()
        if not line:
            break
        await host.handle(line.decode("utf-8", "replace"))
    await host.close()


if __name__ == "__main__":
    asyncio.run(main())
