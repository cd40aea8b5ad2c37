// Connects the official SignalR JavaScript client to a hub (the fake hub of
// the tests), waits for the server event "serverEvent", then invokes "Echo"
// (expects a result) and "Fail" (expects an error completion) and stops.
// Prints one line per step; exits non-zero when a step goes wrong.
//   node signalr_interop.js <hub url> <access token>
"use strict";
const signalR = require("@microsoft/signalr");

const [url, token] = process.argv.slice(2);
const watchdog = setTimeout(() => {
  console.log("timeout");
  process.exit(3);
}, 15000);

const connection = new signalR.HubConnectionBuilder()
  .withUrl(url, { accessTokenFactory: () => token })
  .configureLogging(signalR.LogLevel.Warning)
  .build();

const event = new Promise((resolve) => {
  connection.on("serverEvent", (...args) => {
    console.log("event " + JSON.stringify(args));
    resolve();
  });
});

(async () => {
  await connection.start();
  console.log("connected");
  await event;
  const result = await connection.invoke("Echo", { n: 1, s: "x" });
  console.log("echo " + JSON.stringify(result));
  try {
    await connection.invoke("Fail");
    console.log("fail resolved");
    process.exitCode = 4;
  } catch (e) {
    console.log("error " + e.message);
  }
  await connection.stop();
  clearTimeout(watchdog);
})().catch((e) => {
  console.log("failed " + ((e && e.stack) || e));
  process.exit(2);
});
