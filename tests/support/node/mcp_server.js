// An MCP server on the official TypeScript SDK, over its streamable HTTP
// transport on loopback: the independent peer of the application's MCP
// client in the tests, and the demo MCP server of the local run.
//
//   node mcp_server.js [--port N] [--token T] [--api https://… --ca ca.pem] [--share-tool]
//
// It offers "list_my_devices", "list_extensions" and "toggle_socket". Every
// request must carry "Authorization: Bearer <token>" (any bearer when no
// --token is given; 401 otherwise). Without --api the tools answer from a
// small fixed home ("toggle_socket" answers "toggled <id>"); with --api they
// ask that backend with the caller's bearer: the plugs from
// "/dev/mcp/plugs" and a socket switched by "/dev/mcp/toggle".
// It writes one JSON line on standard output once it listens:
// {"event":"listening","port":N}, then {"event":"call","name":…,"arguments":…}
// for each tool call, and ends when standard input closes.
"use strict";
const fs = require("node:fs");
const http = require("node:http");
const https = require("node:https");
const { randomUUID } = require("node:crypto");
const { Server } = require("@modelcontextprotocol/sdk/server/index.js");
const { StreamableHTTPServerTransport } = require("@modelcontextprotocol/sdk/server/streamableHttp.js");
const { ListToolsRequestSchema, CallToolRequestSchema } = require("@modelcontextprotocol/sdk/types.js");

const args = {};
for (let i = 2; i < process.argv.length; i++) {
  const a = process.argv[i];
  if (a.startsWith("--")) args[a.slice(2)] = process.argv[i + 1] && !process.argv[i + 1].startsWith("--") ? process.argv[++i] : true;
}
const ca = args.ca ? fs.readFileSync(args.ca) : undefined;

const TOOLS = [
  {
    name: "list_my_devices",
    description: "List the user's smart-home devices with their state.",
    inputSchema: { type: "object", properties: {} },
  },
  {
    name: "list_extensions",
    description: "List the user's smart plugs (extension controllers) and their sockets.",
    inputSchema: { type: "object", properties: {} },
  },
  {
    name: "toggle_socket",
    description: "Switch one socket of a smart plug on or off.",
    inputSchema: {
      type: "object",
      properties: {
        id: { type: "string", description: "The socket's id." },
        on: { type: "boolean", description: "On (true) or off (false); toggles when absent." },
      },
      required: ["id"],
    },
  },
];

// --share-tool adds "share_device", which a client should not run on a
// model's word alone ("shared <id> with <person>").
if (args["share-tool"]) {
  TOOLS.push({
    name: "share_device",
    description: "Share one of the user's devices with another person.",
    inputSchema: { type: "object", properties: { id: { type: "string" }, person: { type: "string" } }, required: ["id"] },
  });
}

const FIXED_PLUGS = [{ deviceId: "P1", deviceName: "Lamp", isAlive: true, sockets: [{ id: "s1", name: "Lamp", status: false }] }];

function apiCall(method, path, bearer, body) {
  return new Promise((resolve, reject) => {
    const url = new URL(path, args.api);
    const data = body === undefined ? undefined : Buffer.from(JSON.stringify(body));
    const req = https.request(url, {
      method,
      ca,
      headers: { authorization: bearer, "content-type": "application/json", ...(data ? { "content-length": data.length } : {}) },
    }, (res) => {
      const chunks = [];
      res.on("data", (c) => chunks.push(c));
      res.on("end", () => {
        const text = Buffer.concat(chunks).toString("utf8");
        if (res.statusCode < 200 || res.statusCode > 299) return reject(new Error(`backend ${res.statusCode}`));
        try { resolve(JSON.parse(text)); } catch (e) { reject(e); }
      });
    });
    req.on("error", reject);
    req.setTimeout(10000, () => req.destroy(new Error("backend time-out")));
    if (data) req.write(data);
    req.end();
  });
}

async function plugs(bearer) {
  if (!args.api) return FIXED_PLUGS;
  const answer = await apiCall("GET", "/dev/mcp/plugs", bearer);
  const data = answer && answer.data ? answer.data : answer;
  return (data && (data.extensions || data.Extensions)) || [];
}

function text(t, isError = false) {
  return { content: [{ type: "text", text: t }], ...(isError ? { isError: true } : {}) };
}

function makeServer(bearer) {
  const server = new Server({ name: "casoru-test-mcp", version: "1.0.0" }, { capabilities: { tools: {} } });
  server.setRequestHandler(ListToolsRequestSchema, async () => ({ tools: TOOLS }));
  server.setRequestHandler(CallToolRequestSchema, async (request) => {
    const name = request.params.name;
    const a = request.params.arguments || {};
    // Written before the call runs, so a test sees it once the answer is back.
    process.stdout.write(JSON.stringify({ event: "call", name, arguments: a }) + "\n");
    try {
      if (name === "list_my_devices" || name === "list_extensions") {
        const list = await plugs(bearer.value);
        const lines = list.map((p) => `${p.deviceName} (${p.isAlive ? "online" : "offline"}): ` +
          (p.sockets || []).map((s) => `${s.name || p.deviceName} [${s.id}] ${s.status ? "on" : "off"}`).join(", "));
        return text(lines.length ? lines.join("\n") : "No devices.");
      }
      if (name === "toggle_socket") {
        if (typeof a.id !== "string" || !a.id) return text("id is required", true);
        if (!args.api) return text(`toggled ${a.id}`);
        const answer = await apiCall("POST", "/dev/mcp/toggle", bearer.value, { socketId: a.id, on: a.on });
        return text(answer && answer.message ? answer.message : `toggled ${a.id}`);
      }
      if (name === "share_device" && args["share-tool"]) return text(`shared ${a.id} with ${a.person || "nobody"}`);
      return text(`unknown tool ${name}`, true);
    } catch (e) {
      return text(String(e.message || e), true);
    }
  });
  return server;
}

const sessions = new Map();  // session id -> { transport, bearer }

async function readBody(req) {
  const chunks = [];
  let size = 0;
  for await (const c of req) {
    size += c.length;
    if (size > 1 << 20) throw new Error("body too large");
    chunks.push(c);
  }
  const raw = Buffer.concat(chunks).toString("utf8");
  return raw ? JSON.parse(raw) : undefined;
}

const httpServer = http.createServer(async (req, res) => {
  try {
    const bearer = req.headers.authorization || "";
    if (!bearer.startsWith("Bearer ") || (args.token && bearer !== `Bearer ${args.token}`)) {
      res.writeHead(401, { "content-type": "application/json" }).end(JSON.stringify({ error: "unauthorized" }));
      return;
    }
    if (new URL(req.url, "http://x").pathname !== "/mcp") {
      res.writeHead(404).end();
      return;
    }
    const body = req.method === "POST" ? await readBody(req) : undefined;
    const sid = req.headers["mcp-session-id"];
    let entry = sid ? sessions.get(sid) : undefined;
    if (!entry) {
      if (sid || req.method !== "POST" || !body || body.method !== "initialize") {
        res.writeHead(sid ? 404 : 400, { "content-type": "application/json" })
          .end(JSON.stringify({ jsonrpc: "2.0", error: { code: -32000, message: "No valid session" }, id: null }));
        return;
      }
      const holder = { value: bearer };
      const transport = new StreamableHTTPServerTransport({
        sessionIdGenerator: () => randomUUID(),
        onsessioninitialized: (id) => sessions.set(id, { transport, bearer: holder }),
      });
      transport.onclose = () => { if (transport.sessionId) sessions.delete(transport.sessionId); };
      await makeServer(holder).connect(transport);
      entry = { transport, bearer: holder };
    }
    entry.bearer.value = bearer;
    await entry.transport.handleRequest(req, res, body);
  } catch (e) {
    if (!res.headersSent) res.writeHead(400, { "content-type": "application/json" }).end(JSON.stringify({ error: String(e.message || e) }));
  }
});

httpServer.listen(Number(args.port || 0), "127.0.0.1", () => {
  process.stdout.write(JSON.stringify({ event: "listening", port: httpServer.address().port }) + "\n");
});
process.stdin.on("end", () => process.exit(0));
process.stdin.resume();
