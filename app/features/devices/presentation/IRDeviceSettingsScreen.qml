import QtQuick
// qmllint: the import brings Navigator, a singleton registered for a foreign type, which this qmllint loses.
import Casoru.Core // qmllint disable unused-imports
import Casoru.Ui
import Casoru.Features

// "IR — <label>": the remote's keys as a pad (a key with a stored code sends
// it, one without opens its learning), learning a key's code from the
// controller hub and the learned codes. A plain page.
Rectangle {
    id: root
    property var route
    readonly property alias screenState: st
    readonly property alias learnSheet: sheet
    objectName: "IRDeviceSettingsScreen"
    color: Ko.bg

    IRDeviceSettingsScreenState {
        id: st
    }
    // After the first frame, as a page that shows before it loads.
    // qmllint: Qt.callLater is a function; this qmllint types it as a value.
    // qmllint disable type
    Component.onCompleted: Qt.callLater(function () {
            // qmllint enable type
            st.open(root.route ? root.route.arguments : undefined);
        })

    Connections {
        target: st
        function onChanged() {
            if (st.sheetOpen && !sheet.opened && !sheet.visible)
                sheet.open();
            else if (!st.sheetOpen && sheet.visible)
                sheet.close();
        }
    }

    CasoruAppBar {
        id: bar
        anchors.top: parent.top
        width: parent.width
        title: st.title
        // qmllint: Navigator is a singleton registered for a foreign type, which this qmllint loses.
        canGoBack: Navigator.depth > 1 // qmllint disable unqualified
        onBackRequested: Navigator.pop() // qmllint disable unqualified
    }

    Item {
        id: bodyArea
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        readonly property bool wide: width > 720

        CasoruSpinner {
            objectName: "irSpinner"
            anchors.centerIn: parent
            visible: st.loading
        }

        Column {
            objectName: "irError"
            anchors.centerIn: parent
            visible: !st.loading && st.error !== ""
            spacing: 12
            CasoruIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                source: "assets/icons/ui/warning_outline.svg"
                size: 36
                color: Ko.danger
            }
            Text {
                objectName: "irErrorText"
                anchors.horizontalCenter: parent.horizontalCenter
                text: st.error
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                font.family: Ko.bodyFont
                font.pixelSize: 15
                color: Ko.text
            }
            CasoruButton {
                objectName: "irRetry"
                anchors.horizontalCenter: parent.horizontalCenter
                label: "Retry"
                variant: "ghost"
                action: function () {
                    st.reload();
                }
            }
        }

        Flickable {
            id: mainPane
            objectName: "irMain"
            visible: !st.loading && st.error === ""
            x: 0
            y: 0
            width: bodyArea.width
            height: bodyArea.height
            contentHeight: mainColumn.implicitHeight + 40
            clip: true
            Column {
                id: mainColumn
                x: 20
                y: 20
                width: mainPane.width - 40
                spacing: 18

                CasoruIrRemote {
                    objectName: "irRemote"
                    width: Math.min(parent.width, 360)
                    title: st.remoteTitle
                    powerLearned: st.powerLearned
                    powerAction: function () {
                        st.pressPower();
                    }
                    // qmllint: a JavaScript object or array at run time.
                    // qmllint disable type
                    keys: st.padKeys.map(function (k) {
                            // qmllint enable type
                            return {
                                "label": k.label,
                                "icon": k.icon,
                                "learned": k.learned,
                                "action": function () {
                                    st.pressKey(k.name);
                                }
                            };
                        })
                }

                Item {
                    width: parent.width
                    height: 52
                    CasoruDropdown {
                        id: keyPicker
                        objectName: "irKeyPicker"
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.min(200, parent.width / 3)
                        items: st.keys
                        value: st.selectedKey
                        changeAction: function (k) {
                            st.selectedKey = k;
                        }
                    }
                    CasoruButton {
                        objectName: "irLearnThisKey"
                        anchors.left: keyPicker.right
                        anchors.leftMargin: 10
                        anchors.verticalCenter: parent.verticalCenter
                        label: "Learn This Key"
                        variant: "ghost"
                        size: "sm"
                        action: function () {
                            st.learnSelected();
                        }
                    }
                    CasoruButton {
                        objectName: "irListen"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        label: st.listening ? "Stop Listening" : "Start Listening"
                        variant: st.listening ? "primary" : "ghost"
                        size: "sm"
                        action: function () {
                            if (st.listening)
                                st.stopListening();
                            else
                                st.startListening();
                        }
                    }
                }

                Column {
                    width: parent.width
                    spacing: 6
                    Repeater {
                        model: st.learned
                        delegate: Item {
                            id: learnedRow
                            required property var modelData
                            required property int index
                            objectName: "learned:" + index
                            // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                            width: mainColumn.width // qmllint disable unqualified
                            height: 52
                            Column {
                                anchors.verticalCenter: parent.verticalCenter
                                width: parent.width - storeRow.width - 12
                                Text {
                                    objectName: "learnedTitle"
                                    width: parent.width
                                    text: learnedRow.modelData.title
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    font.family: "monospace"
                                    font.pixelSize: 14
                                    color: Ko.text
                                }
                                Text {
                                    text: learnedRow.modelData.subtitle
                                    textFormat: Text.PlainText
                                    font.family: Ko.bodyFont
                                    font.pixelSize: 12
                                    color: Ko.textMuted
                                }
                            }
                            Row {
                                id: storeRow
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 6
                                Repeater {
                                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                                    model: st.storeKeys // qmllint disable unqualified
                                    delegate: CasoruButton {
                                        required property string modelData
                                        objectName: "store:" + modelData
                                        label: modelData
                                        variant: "ghost"
                                        size: "sm"
                                        action: function () {
                                            st.saveLearned(learnedRow.index, modelData);
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    CasoruBottomSheetPopup {
        id: sheet
        objectName: "irLearnSheet"
        title: "Learning for: " + st.learningKey
        onClosed: st.closeSheet()
        builder: Component {
            Column {
                property var sheet
                spacing: 10
                Row {
                    spacing: 8
                    CasoruSpinner {
                        objectName: "irAssigning"
                        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                        visible: st.assigning // qmllint disable unqualified
                        size: 18
                    }
                    CasoruButton {
                        objectName: "irSheetClose"
                        label: "Close"
                        icon: "assets/icons/ui/close.svg"
                        variant: "ghost"
                        size: "sm"
                        action: function () {
                            st.closeSheet();
                        }
                    }
                }
                Row {
                    objectName: "irWaiting"
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    visible: st.candidates.length === 0 // qmllint disable unqualified
                    spacing: 8
                    CasoruSpinner {
                        size: 18
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Listening for signal\u2026"
                        textFormat: Text.PlainText
                        font.family: Ko.bodyFont
                        font.pixelSize: 14
                        color: Ko.textMuted
                    }
                }
                Repeater {
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    model: st.candidates // qmllint disable unqualified
                    delegate: Item {
                        id: candidate
                        required property var modelData
                        required property int index
                        objectName: "candidate:" + index
                        width: 560
                        height: 44
                        Row {
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 10
                            CasoruChip {
                                label: candidate.modelData.protocol
                                selected: true
                            }
                            Text {
                                objectName: "candidateHex"
                                anchors.verticalCenter: parent.verticalCenter
                                text: candidate.modelData.hex
                                textFormat: Text.PlainText
                                font.family: "monospace"
                                font.pixelSize: 14
                                color: Ko.text
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: candidate.modelData.nbits + " bits"
                                textFormat: Text.PlainText
                                font.family: Ko.bodyFont
                                font.pixelSize: 12
                                color: Ko.textMuted
                            }
                        }
                        CasoruButton {
                            objectName: "assign:" + candidate.index
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            label: "Assign"
                            variant: "ghost"
                            size: "sm"
                            // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                            // qmllint disable unqualified
                            action: st.assigning ? null : function () {
                                // qmllint enable unqualified
                                st.assign(candidate.index);
                            }
                        }
                    }
                }
            }
        }
    }
}
