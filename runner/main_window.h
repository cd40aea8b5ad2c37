#pragma once

#include <QQuickWindow>

namespace runner {

inline constexpr int kWindowX = 10;
inline constexpr int kWindowY = 10;
inline constexpr int kWindowWidth = 1280;
inline constexpr int kWindowHeight = 720;

// The main window: title "casoru", at (10, 10), 1280 x 720 logical pixels
// (Qt scales logical pixels by the screen's DPI).
QQuickWindow* createMainWindow();

}  // namespace runner
