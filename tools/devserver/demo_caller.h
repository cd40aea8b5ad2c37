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
// when the demo account turns a call with her into a group call; once the
// demo account has left a group call, both end it. In a video
// call, "share your screen" makes her share a generated screen (a moving
// test pattern with a clock) and "stop sharing" ends it. In a call where the
// demo account shares its screen with her, "take control" makes her ask for
// control of it; once allowed she moves the pointer in a small circle and
// nothing else, until stopped. They go when the server goes.
//
//
// startDemoLanCaller runs her once more on another computer of this
// computer's local network (a network namespace on a bridge, which needs
// root: demo_lan_segment.h): that host reaches no backend, holds the demo
// account's LAN key and is in LAN mode, so once the application loses the
// backend (DevServer::setReachable(false)) and turns to its local network,
// it finds Mia there and she answers its calls about 2 s after they ring.
//
//   DevServer server;
//   server.createDemoAccount(...);
//   startDemoCaller(server);      // false (and a log line) without an engine host
//   startDemoLanCaller(server);   // false (and a log line) without one, or without root

namespace casoru::devserver {

class DevServer;

bool startDemoCaller(DevServer& dev);
bool startDemoLanCaller(DevServer& dev);

}  // namespace casoru::devserver
