#pragma once

#include <QStringList>

class QQuickWindow;

namespace engine {
class BinaryMessenger;
}

namespace casoru {

// Builds the application inside the host's window. Answers false when the
// root screen could not be created.
bool startApplication(const QStringList& args, QQuickWindow* window, engine::BinaryMessenger* messenger);

}  // namespace casoru
