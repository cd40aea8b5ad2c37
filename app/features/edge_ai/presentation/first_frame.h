#pragma once
// Runs work once the view that holds an item has drawn a frame with it, so
// that slow reads (memory, installed checks) never hold back what the user
// sees first. A view that is not on screen draws no frame: the work then
// runs from the event loop at once. Nothing runs once owner is gone.

#include <functional>

class QObject;
class QQuickItem;

namespace casoru {

void runAfterFirstFrame(QObject* owner, QQuickItem* item, std::function<void()> work);

}  // namespace casoru
