import QtQuick

// The assistant's edge glow, painted over every page while the assistant
// listens or speaks. When it is idle nothing is painted and input passes
// through.
Item {
    id: root
    property bool active: false
    enabled: false
    visible: active
}
