// An MQTT broker (aedes) behind a TLS WebSocket listener on loopback, for the
// tests and the local run. A client signs in with user name = user id and
// password = that user's live access token; it may then subscribe and publish
// only under "casoru/u/<that id>/".
//
//   node mqtt_broker.js --cert c.pem --key k.pem [--port N] [--control]
//                       [--auth-url https://…/dev/mqtt/auth --ca ca.pem]
//
// Which tokens are live: with --control, the tokens the parent hands in on
// standard input; with --auth-url, whatever that address answers (a POST of
// {"username", "password"} answered with {"tree": "<user id>"} when live).
// With --control the broker reads JSON lines on standard input and ends when
// it closes:
//   {"cmd":"token","userId":"U1","token":"t"}   {"cmd":"revoke","userId":"U1"}
//   {"cmd":"publish","topic":"…","payload":"…","qos":1,"retain":false}  (or "payloadBase64")
//   {"cmd":"dropClients"}
// It writes one JSON line per event on standard output: listening (with the
// port), auth, client, clientDisconnect, subscribe, subscribeRefused,
// publish (from a client: topic, payload, qos, retain), publishRefused.
"use strict";
const fs = require("node:fs");
const https = require("node:https");
const readline = require("node:readline");
const { Aedes } = require("aedes");
const { Duplex } = require("node:stream");
const { WebSocketServer } = require("ws");

const args = {};
for (let i = 2; i < process.argv.length; i++) {
  const a = process.argv[i];
  if (a === "--control") args.control = true;
  else if (a.startsWith("--")) args[a.slice(2)] = process.argv[++i];
}

function emit(event, data) {
  process.stdout.write(JSON.stringify(Object.assign({ event }, data || {})) + "\n");
}

const tokens = new Map();
const ca = args.ca ? fs.readFileSync(args.ca) : undefined;

// The user id whose tree this login may use, or null.
function checkLogin(username, password) {
  if (!username || !password) return Promise.resolve(null);
  if (!args["auth-url"]) {
    return Promise.resolve(tokens.get(username) === password ? username : null);
  }
  return new Promise((resolve) => {
    const body = JSON.stringify({ username, password });
    const request = https.request(args["auth-url"], {
      method: "POST",
      ca,
      timeout: 5000,
      headers: { "content-type": "application/json", "content-length": Buffer.byteLength(body) },
    }, (response) => {
      let text = "";
      response.setEncoding("utf8");
      response.on("data", (chunk) => {
        if (text.length < 65536) text += chunk;
      });
      response.on("end", () => {
        if (response.statusCode !== 200) return resolve(null);
        try {
          const tree = JSON.parse(text).tree;
          resolve(typeof tree === "string" && tree !== "" && !tree.includes("/") ? tree : null);
        } catch (e) {
          resolve(null);
        }
      });
    });
    request.on("timeout", () => request.destroy(new Error("timeout")));
    request.on("error", () => resolve(null));
    request.end(body);
  });
}

// The broker writes one MQTT packet in several pieces; a WebSocket broker
// sends each packet as one binary message, and clients expect that. This
// stream gathers what the broker writes and sends whole packets.
function packetStream(websocket) {
  let pending = Buffer.alloc(0);
  const stream = new Duplex({
    read() {},
    write(chunk, encoding, callback) {
      pending = Buffer.concat([pending, chunk]);
      for (;;) {
        if (pending.length < 2) break;
        let length = 0;
        let multiplier = 1;
        let at = 1;
        let complete = false;
        for (; at < pending.length && at <= 4; at++) {
          length += (pending[at] & 0x7f) * multiplier;
          multiplier *= 128;
          if ((pending[at] & 0x80) === 0) {
            complete = true;
            at++;
            break;
          }
        }
        if (!complete || pending.length < at + length) break;
        websocket.send(pending.subarray(0, at + length), { binary: true });
        pending = pending.subarray(at + length);
      }
      callback();
    },
    final(callback) {
      websocket.close();
      callback();
    },
    destroy(error, callback) {
      websocket.terminate();
      callback(error);
    },
  });
  websocket.on("message", (data) => stream.push(Buffer.isBuffer(data) ? data : Buffer.from(data)));
  websocket.on("close", () => stream.push(null));
  websocket.on("error", (e) => stream.destroy(e));
  return stream;
}

function inTree(client, topic) {
  return !!(client && client.casoruTree && typeof topic === "string" &&
            topic.startsWith("casoru/u/" + client.casoruTree + "/"));
}

(async () => {
  const broker = await Aedes.createBroker();

  broker.authenticate = (client, username, password, callback) => {
    const user = typeof username === "string" ? username : "";
    const pass = password ? password.toString("utf8") : "";
    checkLogin(user, pass).then((tree) => {
      emit("auth", { clientId: client.id, userId: user, ok: !!tree });
      if (!tree) {
        const error = new Error("not authorized");
        error.returnCode = 5;
        return callback(error, false);
      }
      client.casoruTree = tree;
      callback(null, true);
    });
  };
  broker.authorizeSubscribe = (client, sub, callback) => {
    if (!inTree(client, sub.topic)) {
      emit("subscribeRefused", { clientId: client && client.id, topic: sub.topic });
      return callback(null, null);
    }
    callback(null, sub);
  };
  broker.authorizePublish = (client, packet, callback) => {
    if (client && !inTree(client, packet.topic)) {
      emit("publishRefused", { clientId: client.id, topic: packet.topic });
      return callback(new Error("topic outside the user's tree"));
    }
    callback(null);
  };

  broker.on("client", (client) => emit("client", { clientId: client.id, userId: client.casoruTree, version: client.version }));
  broker.on("clientDisconnect", (client) => emit("clientDisconnect", { clientId: client.id }));
  broker.on("subscribe", (subs, client) => {
    for (const s of subs) emit("subscribe", { clientId: client && client.id, topic: s.topic, qos: s.qos });
  });
  broker.on("publish", (packet, client) => {
    if (!client) return;
    emit("publish", {
      clientId: client.id,
      topic: packet.topic,
      payload: Buffer.from(packet.payload).toString("utf8"),
      payloadBase64: Buffer.from(packet.payload).toString("base64"),
      qos: packet.qos,
      retain: !!packet.retain,
    });
  });

  const server = https.createServer({
    cert: fs.readFileSync(args.cert),
    key: fs.readFileSync(args.key),
  });
  server.on("request", (req, res) => {
    res.writeHead(404);
    res.end();
  });
  const wss = new WebSocketServer({ server, path: "/mqtt", maxPayload: 1 << 20 });
  const sockets = new Set();
  wss.on("connection", (websocket, req) => {
    sockets.add(websocket);
    websocket.on("close", () => sockets.delete(websocket));
    const stream = packetStream(websocket);
    stream.on("error", () => {});
    broker.handle(stream, req);
  });

  if (args.control) {
    const lines = readline.createInterface({ input: process.stdin });
    lines.on("line", (line) => {
      let c;
      try {
        c = JSON.parse(line);
      } catch (e) {
        return;
      }
      if (c.cmd === "token") tokens.set(String(c.userId), String(c.token));
      else if (c.cmd === "revoke") tokens.delete(String(c.userId));
      else if (c.cmd === "dropClients") for (const ws of sockets) ws.terminate();
      else if (c.cmd === "publish") {
        broker.publish({
          cmd: "publish",
          topic: String(c.topic),
          payload: c.payloadBase64 !== undefined ? Buffer.from(String(c.payloadBase64), "base64")
                                                 : Buffer.from(String(c.payload), "utf8"),
          qos: c.qos || 0,
          retain: !!c.retain,
          dup: false,
        }, () => emit("published", { topic: String(c.topic) }));
      }
      if (c.cmd !== "publish") emit("done", { cmd: c.cmd });
    });
    lines.on("close", () => process.exit(0));
  }

  server.listen(Number(args.port || 0), "127.0.0.1", () => emit("listening", { port: server.address().port }));
})().catch((e) => {
  console.error(e && e.stack ? e.stack : String(e));
  process.exit(1);
});
