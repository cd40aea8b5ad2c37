#pragma once
// The demo account's own webcams, watched by Mia Chen: the webcams the
// application registers are shared with her (camera_routes.cpp), and the
// text "show me your camera" sent to her makes her engine host (the Demo
// Caller, demo_caller.h) watch the first one whose computer is on the camera
// hub, with the tests' camera viewer over its own peer stack.

#include <QString>

namespace casoru::devserver {

class DevServer;

// Whether a chat text to Mia asks for a camera.
bool asksForCamera(const QString& text);

// The owner's first webcam whose computer is on the camera hub now, "" when
// none is.
QString liveWebcamOf(DevServer& dev, const QString& ownerId);

}  // namespace casoru::devserver
