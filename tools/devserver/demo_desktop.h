#pragma once
// "demo-desktop": another computer of the demo account, running the
// application's camera host in an engine host of its own (the engine host
// beside the devserver, tests/helpers/engine_host.cpp) with a fake webcam
// that shows a moving test pattern. It serves the demo account's "Office
// Webcam" on the camera hub, so the remote webcam tile of the cameras screen
// shows live video over WebRTC. It goes when the server goes.
//
//   startDemoDesktop(server);   // false (and a log line) without an engine host

namespace casoru::devserver {

class DevServer;

// The device id of that computer on the camera hub.
inline constexpr const char* kDemoDesktopDeviceId = "demo-desktop";

bool startDemoDesktop(DevServer& dev);

}  // namespace casoru::devserver
