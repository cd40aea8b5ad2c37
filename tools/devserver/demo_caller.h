#pragma once
// The Demo Caller: the demo account's connected person Mia Chen
// (mia@casoru.test) as a real call engine in a process of its own (the
// engine host beside the devserver, tests/helpers/engine_host.cpp), with a
// test-pattern camera and a tone for a microphone. She answers the demo
// account's calls about 2 s after they ring, waves (a call sticker) about
// 3 s into every call, and rings the demo account
// when a chat message to her says "call me" (a video call for "video call
// me"; 8 s later for "call me later", time to open another page, where the
// call rings in the window's corner). On "show me your camera" her engine host watches the sender's shared
// webcam (camera_host_demo.h), and the log says every 5 s how many frames her
// viewer decoded. On "group call me" she starts a group call with the demo
// account and Leo Park (leo@casoru.test), whom a second engine host runs; he
// joins the group calls the demo account or Mia invite him to, and she joins
// when the demo account turns a call with her into a group call. In a video
// call, "share your screen" makes her share a generated screen (a moving
// test pattern with a clock) and "stop sharing" ends it. They go when the
// server goes.
//
//   DevServer server;
//   server.createDemoAccount(...);
//   startDemoCaller(server);   // false (and a log line) without an engine host

namespace casoru::devserver {

class DevServer;

bool startDemoCaller(DevServer& dev);

}  // namespace casoru::devserver
