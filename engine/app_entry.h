#pragma once
// What the host program hands the application library at start-up.

#include <QtGlobal>

class QQuickWindow;

namespace engine {
class BinaryMessenger;
}

extern "C" {

struct CasoruAppStartInfo {
    int argc;                 // arguments after the program's own path
    const char* const* argv;  // UTF-8
    QQuickWindow* window;     // the main window, not yet shown
    engine::BinaryMessenger* messenger;
};

// Returns 0 when the application started, CASORU_APP_HANDED_OVER when
// another running instance took this launch over (the host then exits at
// once with status 0, showing nothing); anything else is a start-up failure.
typedef int (*CasoruAppStartFn)(const CasoruAppStartInfo* info);
}

#define CASORU_APP_HANDED_OVER 3

#define CASORU_APP_ENTRY_SYMBOL "casoru_app_start"
