#pragma once
// The application's QML as one whole: every layer's module linked in and
// registered, and the navigator's screen lookup told which module shows each
// screen. MyApp::start calls it before the root screen's QML; a test that
// loads the application's QML without the root screen calls it first.

namespace casoru {

// Safe to call again; later calls change nothing.
void installAppQml();

}  // namespace casoru
