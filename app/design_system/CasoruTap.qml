import QtQuick
// The tap handler of every control. It takes the press for itself, so a tap
// on a control is that control's alone: with the default policy a handler
// only watches the press, and Qt then hands the same tap to whatever lies
// below — a tab of the bottom bar under a sheet's button, or the card under
// its own menu button. A press that leaves the control is cancelled, and a
// flickable list still takes over once a press moves.
TapHandler {
    gesturePolicy: TapHandler.WithinBounds
}
