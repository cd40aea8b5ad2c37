import QtQuick
import Casoru.Ui
import Casoru.Widgets
import Casoru.Features

// "Message Schedules": a form that schedules a text for the recipient the
// route names, and the schedules still to be sent, each with its delete
// button. While a load runs the spinner stands in for the whole body.
Item {
    id: root
    property var route
    readonly property alias screenState: st
    objectName: "MessageSchedulesScreen"

    MessageSchedulesScreenState {
        id: st
    }
    Component.onCompleted: st.open(root.route ? root.route.arguments : undefined)

    CasoruDatePicker {
        id: whenDay
        objectName: "whenDatePicker"
        heading: "Pick a day"
        onPicked: function (day) {
            const limits = st.pickLimits();
            whenTime.day = day;
            whenTime.pick(limits.hour, limits.minute);
        }
    }
    CasoruTimePicker {
        id: whenTime
        property string day: ""
        objectName: "whenTimePicker"
        onPicked: function (hour, minute) {
            st.pickWhen(whenTime.day, hour, minute);
        }
    }

    // Set as the form's text fields set theirs.
    component FieldLabel: Text {
        textFormat: Text.PlainText
        color: Ko.text
        font.family: Ko.bodyFont
        font.pixelSize: 13
        font.weight: Font.DemiBold
        bottomPadding: 2
    }

    DashboardScaffold {
        anchors.fill: parent
        title: "Message Schedules"
        currentRoute: "/dashboard/messages/schedules"
        body: Item {
            CasoruSpinner {
                objectName: "schedulesSpinner"
                anchors.centerIn: parent
                size: 28
                visible: st.loading
            }
            Flickable {
                id: scroller
                objectName: "schedulesBody"
                anchors.fill: parent
                visible: !st.loading
                clip: true
                contentHeight: column.height + 32
                boundsBehavior: Flickable.StopAtBounds
                Column {
                    id: column
                    x: 16
                    y: 16
                    width: scroller.width - 32
                    spacing: 16

                    KoSurface {
                        width: parent.width
                        Column {
                            width: parent.width
                            spacing: 12
                            Text {
                                text: "Add Schedule"
                                textFormat: Text.PlainText
                                color: Ko.text
                                font.family: Ko.headingFont
                                font.pixelSize: 16
                                font.weight: Font.Bold
                            }
                            Column {
                                width: parent.width
                                spacing: 4
                                FieldLabel {
                                    text: "Recipient"
                                }
                                Rectangle {
                                    width: parent.width
                                    height: 44
                                    radius: Ko.s.controlRadius
                                    color: Ko.alpha(Ko.surfaceAlt, 0.6)
                                    border.color: Ko.border
                                    border.width: 1
                                    Text {
                                        objectName: "scheduleRecipient"
                                        anchors.verticalCenter: parent.verticalCenter
                                        x: 12
                                        width: parent.width - 24
                                        text: st.recipientText
                                        textFormat: Text.PlainText
                                        elide: Text.ElideRight
                                        color: Ko.textMuted
                                        font.family: Ko.bodyFont
                                        font.pixelSize: 14
                                    }
                                }
                            }
                            CasoruTextField {
                                objectName: "scheduleMessage"
                                width: parent.width
                                label: "Message"
                                text: st.messageText
                                changeAction: function (text) {
                                    st.messageText = text;
                                }
                            }
                            Item {
                                width: parent.width
                                height: whenField.height
                                CasoruTextField {
                                    id: whenField
                                    objectName: "scheduleWhen"
                                    width: parent.width - pickButton.width - 8
                                    label: "When"
                                    hint: "YYYY-MM-DDTHH:mm"
                                    text: st.whenText
                                    changeAction: function (text) {
                                        st.whenText = text;
                                    }
                                }
                                CasoruIconButton {
                                    id: pickButton
                                    objectName: "scheduleWhenPick"
                                    anchors.right: parent.right
                                    anchors.bottom: parent.bottom
                                    icon: "assets/icons/ui/schedule.svg"
                                    tooltip: "Pick date and time"
                                    action: function () {
                                        const limits = st.pickLimits();
                                        whenDay.pick(limits.firstDay, limits.firstDay, limits.lastDay);
                                    }
                                }
                            }
                            CasoruButton {
                                objectName: "scheduleAdd"
                                label: "Schedule"
                                variant: "primary"
                                size: "sm"
                                icon: "assets/icons/ui/schedule.svg"
                                action: function () {
                                    st.addPressed();
                                }
                            }
                        }
                    }

                    KoSurface {
                        width: parent.width
                        Column {
                            objectName: "scheduleList"
                            width: parent.width
                            spacing: 4
                            Text {
                                objectName: "noSchedules"
                                visible: st.schedules.length === 0
                                text: "No schedules"
                                textFormat: Text.PlainText
                                color: Ko.textMuted
                                font.family: Ko.bodyFont
                                font.pixelSize: 14
                            }
                            Repeater {
                                model: st.schedules
                                delegate: Item {
                                    id: row
                                    required property var modelData
                                    required property int index
                                    objectName: "schedule:" + index
                                    width: parent.width
                                    height: 56
                                    Column {
                                        anchors.left: parent.left
                                        anchors.right: remove.left
                                        anchors.rightMargin: 8
                                        anchors.verticalCenter: parent.verticalCenter
                                        spacing: 2
                                        Text {
                                            objectName: "scheduleTitle"
                                            width: parent.width
                                            text: row.modelData.title
                                            textFormat: Text.PlainText
                                            elide: Text.ElideRight
                                            color: Ko.text
                                            font.family: Ko.bodyFont
                                            font.pixelSize: 14
                                            font.weight: Font.DemiBold
                                        }
                                        Text {
                                            objectName: "scheduleText"
                                            width: parent.width
                                            text: row.modelData.text
                                            textFormat: Text.PlainText
                                            elide: Text.ElideRight
                                            color: Ko.textMuted
                                            font.family: Ko.bodyFont
                                            font.pixelSize: 13
                                        }
                                    }
                                    CasoruIconButton {
                                        id: remove
                                        objectName: "scheduleDelete"
                                        anchors.right: parent.right
                                        anchors.verticalCenter: parent.verticalCenter
                                        icon: "assets/icons/ui/delete.svg"
                                        tooltip: "Delete"
                                        action: function () {
                                            st.deletePressed(row.modelData.id);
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
}
