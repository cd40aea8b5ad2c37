import QtQuick
import Casoru.Ui
import Casoru.Widgets
import Casoru.Features

// The physical telephone lines of this computer, for company members: one
// tile per line to call out, answer, decline or hang up. Without a company
// only a notice shows.
Item {
    id: root
    property var route
    readonly property alias screenState: st
    objectName: "PhoneLinesScreen"

    PhoneLinesScreenState { id: st }

    DashboardScaffold {
        id: frame
        anchors.fill: parent
        title: "Phone Lines"
        currentRoute: "/dashboard/phone-lines"
        showBack: true
        body: Item {
            property Flickable flickable: scroller
            CasoruEmptyState {
                objectName: "companyOnly"
                visible: !st.hasCompany
                anchors.fill: parent
                title: "Company accounts only"
                subtitle: "Phone lines are part of the company workspace. Create or join a company to manage physical phone lines here."
                icon: "assets/icons/ui/business_center.svg"
            }
            CasoruSpinner {
                objectName: "phoneLinesSpinner"
                anchors.centerIn: parent
                visible: st.hasCompany && st.loading
                size: 28
            }
            Flickable {
                id: scroller
                objectName: "phoneLinesList"
                anchors.fill: parent
                visible: st.hasCompany && !st.loading
                clip: true
                contentWidth: width
                contentHeight: linesColumn.implicitHeight + 48
                boundsBehavior: Flickable.DragOverBounds
                Column {
                    id: linesColumn
                    width: Math.min(scroller.width - 32, 760)
                    x: (scroller.width - width) / 2
                    y: 16
                    spacing: 12
                    CasoruBanner {
                        objectName: "simulatedBanner"
                        visible: st.usingSimulated
                        width: parent.width
                        tone: "warning"
                        icon: "assets/icons/ui/science.svg"
                        title: "Simulated data"
                        text: "No USB telephony adapter detected, so these are demo lines. Native USB telephony detection arrives in Phase 2. No physical lines are visible from the desktop driver yet."
                    }
                    CasoruBanner {
                        objectName: "loadErrorBanner"
                        visible: st.hasError
                        width: parent.width
                        tone: "alert"
                        icon: "assets/icons/ui/error_outline.svg"
                        title: "Could not load phone lines"
                        text: st.error
                        actionButton: CasoruButton {
                            objectName: "phoneLinesRetry"
                            label: "Retry"
                            variant: "ghost"
                            size: "sm"
                            action: function () { st.load() }
                        }
                    }
                    Repeater {
                        model: st.lines
                        delegate: PhoneLineTile {
                            width: parent ? parent.width : 0
                            onDialRequested: function (id, number) { st.dial(id, number) }
                            onAnswerRequested: function (id) { st.answer(id) }
                            onHangUpRequested: function (id) { st.hangup(id) }
                        }
                    }
                    CasoruEmptyState {
                        objectName: "noPhoneLines"
                        visible: !st.hasLines
                        width: parent.width
                        height: implicitHeight
                        title: "No phone lines detected"
                        subtitle: "Connect a USB telephony adapter and your physical phone lines will appear here."
                        icon: "assets/icons/ui/phone_disabled.svg"
                        actionButton: CasoruButton {
                            objectName: "phoneLinesScanAgain"
                            label: "Scan again"
                            action: function () { st.load() }
                        }
                    }
                }
            }
            Connections {
                target: frame.frameState
                function onRefreshFinished() { st.load() }
            }
        }
    }
}
