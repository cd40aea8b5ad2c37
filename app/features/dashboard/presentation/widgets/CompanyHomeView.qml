import QtQuick
// qmllint: the import brings Navigator, a singleton registered for a foreign type, which this qmllint loses.
import Casoru.Core // qmllint disable unused-imports
import Casoru.Ui
import Casoru.Widgets
import Casoru.Features

// The dashboard's company view: the user's company with the user's role,
// plan, seats and hosting, the way into the company workspace, and the way
// back to the devices.
Column {
    id: view
    property var organisation: ({})
    property string userId: ""
    property var viewDevicesAction: null
    readonly property alias viewState: st
    objectName: "companyHomeView"
    spacing: 12

    CompanyHomeViewState {
        id: st
        organisation: view.organisation
        userId: view.userId
    }

    component DetailCard: KoSurface {
        id: detail
        property string icon: ""
        property string label: ""
        property string value: ""
        property color tone: Ko.primary
        padding: 14
        Column {
            width: detail.width - 2 * detail.padding
            spacing: 8
            Rectangle {
                width: 34
                height: 34
                radius: Ko.s.roundIcons ? 17 : Ko.s.controlRadius
                color: Ko.alpha(detail.tone, 0.14)
                MaterialIcon {
                    anchors.centerIn: parent
                    name: detail.icon
                    size: 20
                    color: detail.tone
                }
            }
            Text {
                objectName: "detailValue"
                width: parent.width
                text: detail.value
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: Ko.text
                font.family: Ko.headingFont
                font.pixelSize: 20
                font.weight: Font.Bold
            }
            Text {
                width: parent.width
                text: detail.label
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Ko.textMuted
                font.family: Ko.bodyFont
                font.pixelSize: 12
            }
        }
    }

    KoSurface {
        id: header
        width: view.width
        padding: 16
        Row {
            width: header.width - 2 * header.padding
            spacing: 14
            Rectangle {
                width: 52
                height: 52
                radius: Ko.s.controlRadius
                color: Ko.primarySoft
                MaterialIcon {
                    anchors.centerIn: parent
                    name: "business"
                    size: 28
                    color: Ko.primary
                }
            }
            Column {
                width: parent.width - 66
                spacing: 6
                Text {
                    text: "Your company"
                    textFormat: Text.PlainText
                    color: Ko.textMuted
                    font.family: Ko.bodyFont
                    font.pixelSize: 12
                }
                Text {
                    objectName: "companyName"
                    width: parent.width
                    text: st.companyName
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    color: Ko.text
                    font.family: Ko.headingFont
                    font.pixelSize: 22
                    font.weight: Font.Bold
                }
                Row {
                    spacing: 8
                    CasoruChip {
                        objectName: "companyRole"
                        label: st.isOwner ? "Owner" : "Member"
                        selected: st.isOwner
                        tone: st.isOwner ? "primary" : "neutral"
                        icon: st.isOwner ? "assets/icons/ui/premium.svg" : "assets/icons/ui/person.svg"
                    }
                    CasoruChip {
                        objectName: "companyPlan"
                        label: st.planLabel + " plan"
                        tone: "info"
                        icon: "assets/icons/ui/workspaces.svg"
                    }
                }
            }
        }
    }

    Row {
        width: view.width
        spacing: 12
        DetailCard {
            objectName: "companySeats"
            width: (view.width - 12) / 2
            icon: "event_seat"
            label: "Seats"
            value: st.seatsText
            tone: Ko.primary
        }
        DetailCard {
            objectName: "companyHosting"
            width: (view.width - 12) / 2
            icon: st.selfHosted ? "dns" : "cloud"
            label: "Hosting"
            value: st.selfHosted ? "Self-hosted" : "Cloud"
            tone: st.selfHosted ? Ko.success : Ko.info
        }
    }

    KoSurface {
        id: workspace
        objectName: "companyWorkspace"
        width: view.width
        padding: 14
        action: function () {
            Navigator.pushNamed("/dashboard/company");
        }
        Item {
            width: workspace.width - 2 * workspace.padding
            height: 44
            MaterialIcon {
                id: manageIcon
                anchors.verticalCenter: parent.verticalCenter
                name: "manage_accounts"
                size: 26
                color: Ko.primary
            }
            Column {
                anchors.left: manageIcon.right
                anchors.leftMargin: 12
                anchors.right: chevron.left
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    text: "Company workspace"
                    textFormat: Text.PlainText
                    color: Ko.text
                    font.family: Ko.bodyFont
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                }
                Text {
                    text: "Team, servers, plan & usage"
                    textFormat: Text.PlainText
                    color: Ko.textMuted
                    font.family: Ko.bodyFont
                    font.pixelSize: 12
                }
            }
            MaterialIcon {
                id: chevron
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                name: "chevron_right"
                size: 22
                color: Ko.textMuted
            }
        }
    }

    Text {
        text: "Your devices"
        textFormat: Text.PlainText
        color: Ko.textMuted
        font.family: Ko.bodyFont
        font.pixelSize: 12
    }
    KoSurface {
        id: devicesBlock
        width: view.width
        padding: 14
        Column {
            width: devicesBlock.width - 2 * devicesBlock.padding
            spacing: 12
            Row {
                width: parent.width
                spacing: 12
                MaterialIcon {
                    name: "devices"
                    size: 24
                    color: Ko.primary
                }
                Text {
                    width: parent.width - 36
                    text: "Your personal devices are still here. Switch back to the device view any time, or add a new device."
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Ko.text
                    font.family: Ko.bodyFont
                    font.pixelSize: 13
                }
            }
            CasoruButton {
                objectName: "viewDevices"
                width: parent.width
                expand: true
                label: "View devices"
                variant: "secondary"
                size: "md"
                icon: "assets/icons/device.svg"
                action: function () {
                    if (typeof view.viewDevicesAction === "function")
                        view.viewDevicesAction();
                }
            }
        }
    }
}
