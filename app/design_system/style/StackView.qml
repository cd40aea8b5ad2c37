import QtQuick
import QtQuick.Templates as T

// Pages pushed through the standard route appear at once; a route that
// wants a transition (the fading tab roots) brings its own.
T.StackView {
    pushEnter: Transition { }
    pushExit: Transition { }
    popEnter: Transition { }
    popExit: Transition { }
    replaceEnter: Transition { }
    replaceExit: Transition { }
}
