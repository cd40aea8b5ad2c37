#pragma once

#include <QQuickWindow>

namespace runner {

inline constexpr int kWindowX = 10;
inline constexpr int kWindowY = 10;
inline constexpr int kWindowWidth = 1280;
inline constexpr int kWindowHeight = 720;
// How long start-up may take before the window shows without a page.
inline constexpr int kShowFallbackMs = 10000;

// The main window: title "casoru", at (10, 10), 1280 x 720 logical pixels
// (Qt scales logical pixels by the screen's DPI).
QQuickWindow* createMainWindow();

// Shows `window` once the application has put its first page into it, so
// that its first frame already has that page instead of an empty black
// window through the start-up waits. After `fallbackMs` it shows anyway: a
// start-up that never builds a page still leaves a window to close.
void showWhenContentReady(QQuickWindow* window, int fallbackMs = kShowFallbackMs);

}  // namespace runner
