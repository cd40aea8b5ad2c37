import QtQuick
// qmllint: the import brings Navigator, a singleton registered for a foreign type, which this qmllint loses.
import Casoru.Core // qmllint disable unused-imports
import Casoru.Ui
import Casoru.Widgets
import Casoru.Features

// The home tab: a greeting with the account's summary, the stat cards, the
// assistant card, the device groups entry, and the devices with their
// 24-hour charts and cameras; or, for a member of a company who chose it,
// the company view. Until anything is known, a bare spinner.
Item {
    id: root
    property var route
    property string screenName: "DashboardScreen"
    property string tabRoute: "/dashboard"
    readonly property alias screenState: st
    readonly property alias pageState: page
    objectName: "DashboardScreen"

    DashboardScreenState {
        id: st
        window: root.Window.window
        Component.onCompleted: start()
    }
    DashboardPageState {
        id: page
        dashboard: st
    }

    // --- sections ----------------------------------------------------------
    component SectionText: Text {
        textFormat: Text.PlainText
        color: Ko.text
        font.family: Ko.bodyFont
        font.pixelSize: 14
    }

    component Banner: Rectangle {
        id: banner
        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
        readonly property bool localOnly: page.banner === "localOnly" // qmllint disable unqualified
        readonly property color tone: localOnly ? Ko.warning : Ko.offline
        objectName: "localModeBanner"
        height: bannerRow.implicitHeight + 20
        radius: Ko.s.controlRadius
        color: Ko.alpha(tone, 0.14)
        border.color: Ko.alpha(tone, 0.5)
        border.width: 1
        Row {
            id: bannerRow
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 24
            spacing: 10
            MaterialIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: banner.localOnly ? "wifi_tethering" : "cloud_off"
                size: 20
                color: banner.tone
            }
            SectionText {
                objectName: "localModeText"
                width: parent.width - 30
                anchors.verticalCenter: parent.verticalCenter
                wrapMode: Text.Wrap
                font.pixelSize: 13
                text: banner.localOnly ? "Local mode \u2014 no internet. Controlling devices directly on your network." : "Offline \u2014 showing last known state. Changes will sync when reconnected."
            }
        }
    }

    component Greeting: KoSurface {
        id: greeting
        objectName: "greetingHeader"
        padding: 16
        Row {
            width: greeting.width - 2 * greeting.padding
            spacing: 14
            CasoruAvatar {
                id: avatar
                objectName: "greetingAvatar"
                anchors.verticalCenter: parent.verticalCenter
                size: 56
                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                initials: page.initials // qmllint disable unqualified
                picture: st.pictureUrl // qmllint disable unqualified
            }
            Column {
                width: parent.width - avatar.width - 14
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                SectionText {
                    objectName: "greetingText"
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    text: page.greeting + "," // qmllint disable unqualified
                    color: Ko.textMuted
                    font.pixelSize: 13
                }
                SectionText {
                    objectName: "greetingName"
                    width: parent.width
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    text: page.displayName // qmllint disable unqualified
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.family: Ko.headingFont
                    font.pixelSize: 24
                    font.weight: Font.Bold
                }
                Row {
                    width: parent.width
                    spacing: 8
                    CasoruStatusPill {
                        id: pill
                        objectName: "greetingPill"
                        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                        visible: page.showLivePill // qmllint disable unqualified
                        anchors.verticalCenter: parent.verticalCenter
                        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                        status: st.liveProblem ? "connecting" : "online" // qmllint disable unqualified
                        label: st.liveProblem ? "Connecting" : "Live" // qmllint disable unqualified
                    }
                    SectionText {
                        objectName: "greetingSummary"
                        width: parent.width - (pill.visible ? pill.width + 8 : 0)
                        anchors.verticalCenter: parent.verticalCenter
                        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                        text: page.summary // qmllint disable unqualified
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: Ko.textMuted
                        font.pixelSize: 13
                    }
                }
            }
        }
    }

    component ModeToggle: Rectangle {
        id: toggle
        objectName: "dashboardModeToggle"
        height: 44
        radius: Ko.s.pill ? 22 : Ko.s.controlRadius
        color: Ko.surfaceAlt
        border.color: Ko.border
        border.width: Ko.s.borderWidth
        Row {
            anchors.fill: parent
            anchors.margins: 4
            Repeater {
                model: [{
                        "company": false,
                        "label": "Devices",
                        "icon": "grid_view"
                    }, {
                        "company": true,
                        "label": "Company",
                        "icon": "business"
                    }]
                delegate: Rectangle {
                    id: segment
                    required property var modelData
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    readonly property bool selected: st.companyView === modelData.company // qmllint disable unqualified
                    objectName: "mode" + modelData.label
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    width: (toggle.width - 8) / 2 // qmllint disable unqualified
                    height: toggle.height - 8 // qmllint disable unqualified
                    radius: toggle.radius - 2 // qmllint disable unqualified
                    color: selected ? Ko.primary : "transparent"
                    Behavior on color  {
                        enabled: !CasoruTheme.reduceMotion
                        ColorAnimation {
                            duration: 180
                        }
                    }
                    Row {
                        anchors.centerIn: parent
                        spacing: 6
                        MaterialIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: segment.modelData.icon
                            size: 18
                            color: segment.selected ? Ko.onPrimary : Ko.textMuted
                        }
                        SectionText {
                            anchors.verticalCenter: parent.verticalCenter
                            text: segment.modelData.label
                            color: segment.selected ? Ko.onPrimary : Ko.textMuted
                            font.weight: Font.DemiBold
                        }
                    }
                    CasoruTap {
                        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                        enabled: !segment.selected && !st.savingCompanyView // qmllint disable unqualified
                        onTapped: st.setCompanyView(segment.modelData.company) // qmllint disable unqualified
                    }
                }
            }
        }
    }

    component StatCard: KoSurface {
        id: stat
        // The card's figures; a new reading changes them in place.
        property var card: ({})
        required property int index
        objectName: "statCard:" + index
        padding: 14
        Column {
            width: stat.width - 2 * stat.padding
            spacing: 8
            Item {
                width: parent.width
                height: 36
                Rectangle {
                    width: 36
                    height: 36
                    radius: Ko.s.roundIcons ? 18 : Ko.s.controlRadius
                    color: Ko.primarySoft
                    CasoruIcon {
                        anchors.centerIn: parent
                        size: 20
                        source: stat.card.icon
                        color: Ko.primary
                    }
                }
                Rectangle {
                    id: statPill
                    objectName: "statPill"
                    readonly property color tone: stat.card.pillOnline ? Ko.online : Ko.offline
                    visible: stat.card.pill !== ""
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: pillRow.implicitWidth + 16
                    height: 22
                    radius: 11
                    color: Ko.alpha(tone, 0.16)
                    Row {
                        id: pillRow
                        anchors.centerIn: parent
                        spacing: 5
                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 6
                            height: 6
                            radius: 3
                            color: statPill.tone
                        }
                        SectionText {
                            text: stat.card.pill
                            color: statPill.tone
                            font.pixelSize: 11
                            font.weight: Font.Bold
                        }
                    }
                }
                SectionText {
                    objectName: "statDelta"
                    visible: stat.card.pill === "" && stat.card.delta !== ""
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: stat.card.delta
                    color: Ko.online
                    font.pixelSize: 11
                    font.weight: Font.Bold
                }
            }
            Row {
                width: parent.width
                clip: true
                SectionText {
                    id: valueText
                    objectName: "statValue"
                    width: Math.min(implicitWidth, parent.width - suffix.implicitWidth)
                    text: stat.card.value
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.family: Ko.headingFont
                    font.pixelSize: 22
                    font.weight: Font.Bold
                }
                SectionText {
                    id: suffix
                    objectName: "statSuffix"
                    anchors.baseline: valueText.baseline
                    text: stat.card.suffix
                    color: Ko.textMuted
                    font.pixelSize: 13
                }
            }
            SectionText {
                objectName: "statLabel"
                width: parent.width
                text: stat.card.label
                elide: Text.ElideRight
                maximumLineCount: 1
                color: Ko.textMuted
                font.pixelSize: 12
            }
        }
    }

    component GroupsRow: Rectangle {
        id: groups
        objectName: "deviceGroupsRow"
        height: 52
        radius: Ko.s.controlRadius
        color: groupsTap.pressed ? Ko.alpha(Ko.primary, 0.2) : Ko.primarySoft
        MaterialIcon {
            id: folder
            x: 14
            anchors.verticalCenter: parent.verticalCenter
            name: "folder"
            size: 22
            color: Ko.primary
        }
        SectionText {
            anchors.left: folder.right
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: "Device Groups"
            font.weight: Font.DemiBold
        }
        Row {
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            SectionText {
                anchors.verticalCenter: parent.verticalCenter
                text: "Manage"
                color: Ko.primary
                font.pixelSize: 13
                font.weight: Font.DemiBold
            }
            MaterialIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "chevron_right"
                size: 20
                color: Ko.primary
            }
        }
        CasoruTap {
            id: groupsTap
            // qmllint: Navigator is a singleton registered for a foreign type, which this qmllint loses.
            onTapped: Navigator.pushNamed("/dashboard/device-groups") // qmllint disable unqualified
        }
    }

    component CameraTile: KoSurface {
        id: tile
        required property var modelData
        required property int index
        // The view the tile scrolls in. A tile out of its sight (scrolled
        // away, or on a tab not shown) leaves the camera's new frames
        // undecoded: each would redraw the window for a picture no one
        // sees. Back in sight, it shows the newest at once.
        property Flickable view: null
        readonly property bool inView: {
            if (!view || !tile.visible || tile.width <= 0)
                return false;
            // Read so that a scroll, or the page above growing, asks again.
            const moves = [view.contentY, view.contentHeight, tile.y];
            const top = tile.mapToItem(view, 0, 0).y;
            return moves.length > 0 && top < view.height && top + tile.height > 0;
        }
        objectName: "cameraTile:" + index
        padding: 0
        action: function () {
            Navigator.pushNamed("/dashboard/cameras");
        }
        CameraFrameSource {
            id: frames
            cameraId: tile.modelData.id
        }
        Column {
            width: tile.width
            Item {
                id: frameArea
                width: parent.width
                height: width * 9 / 16
                clip: true
                Rectangle {
                    anchors.fill: parent
                    color: Ko.surfaceAlt
                    radius: Ko.s.cardRadius
                }
                // Two pictures in turn: the one shown stays until the next is decoded.
                property bool frontIsA: true
                readonly property bool anyReady: pictureA.status === Image.Ready || pictureB.status === Image.Ready
                // The newest frame could not be decoded.
                property bool broken: false
                Image {
                    id: pictureA
                    objectName: "cameraPictureA"
                    anchors.fill: parent
                    fillMode: Image.PreserveAspectCrop
                    asynchronous: true
                    cache: false
                    visible: frameArea.frontIsA && status === Image.Ready && !frameArea.broken
                    onStatusChanged: {
                        if (status === Image.Ready) {
                            frameArea.frontIsA = true;
                            frameArea.broken = false;
                        } else if (status === Image.Error) {
                            frameArea.broken = true;
                        }
                    }
                }
                Image {
                    id: pictureB
                    objectName: "cameraPictureB"
                    anchors.fill: parent
                    fillMode: Image.PreserveAspectCrop
                    asynchronous: true
                    cache: false
                    visible: !frameArea.frontIsA && status === Image.Ready && !frameArea.broken
                    onStatusChanged: {
                        if (status === Image.Ready) {
                            frameArea.frontIsA = false;
                            frameArea.broken = false;
                        } else if (status === Image.Error) {
                            frameArea.broken = true;
                        }
                    }
                }
                // The frame last handed to a picture.
                property string asked: ""
                function showNewest() {
                    if (!tile.inView || frames.url === "" || frames.url === asked)
                        return;
                    asked = frames.url;
                    // Into the picture behind; it comes to the front once decoded.
                    if (frontIsA)
                        pictureB.source = asked;
                    else
                        pictureA.source = asked;
                }
                Connections {
                    target: frames
                    enabled: tile.inView
                    function onChanged() {
                        frameArea.showNewest();
                    }
                }
                Connections {
                    target: tile
                    function onInViewChanged() {
                        frameArea.showNewest();
                    }
                }
                Component.onCompleted: showNewest()
                MaterialIcon {
                    objectName: "cameraPlaceholder"
                    anchors.centerIn: parent
                    visible: !frameArea.anyReady || frameArea.broken
                    name: frameArea.broken ? "videocam_off" : "videocam"
                    size: 32
                    color: Ko.textMuted
                }
                Rectangle {
                    objectName: "cameraBadge"
                    anchors.top: parent.top
                    anchors.right: parent.right
                    anchors.margins: 8
                    width: badgeText.implicitWidth + 12
                    height: 20
                    radius: 4
                    color: tile.modelData.isAlive ? Ko.alpha(Ko.success, 0.9) : Ko.offline
                    SectionText {
                        id: badgeText
                        anchors.centerIn: parent
                        text: tile.modelData.isAlive ? "LIVE" : "OFF"
                        color: "white"
                        font.pixelSize: 10
                        font.weight: Font.Bold
                    }
                    // The badge opens the camera's live view.
                    CasoruTap {
                        // qmllint: Navigator is a singleton registered for a foreign type, which this qmllint loses.
                        onTapped: Navigator.pushNamed("/dashboard/camera", { "cameraId": tile.modelData.id, "name": tile.modelData.name }) // qmllint disable unqualified
                    }
                }
            }
            Item {
                width: parent.width
                height: 40
                SectionText {
                    objectName: "cameraName"
                    x: 12
                    width: parent.width - 44
                    anchors.verticalCenter: parent.verticalCenter
                    text: tile.modelData.name
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.weight: Font.DemiBold
                }
                MaterialIcon {
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    name: "chevron_right"
                    size: 20
                    color: Ko.textMuted
                }
            }
        }
    }

    // --- the page ----------------------------------------------------------
    // Once built, the framed page stays through later loads (the assistant's
    // card keeps its conversation); the spinner page only covers it.
    Loader {
        id: framed
        objectName: "dashboardFrame"
        anchors.fill: parent
        active: !page.showSpinner
        visible: !page.showSpinner
        // The first load replaces the binding with its value: a later
        // spinner no longer takes the page apart. The value does not
        // change, so the binding that is loading it is not run again.
        onLoaded: framed.active = true
        sourceComponent: DashboardScaffold {
            id: frame
            title: "Dashboard"
            currentRoute: "/dashboard"
            hideBack: true
            actions: [
                LocationIndicatorIcon {}
            ]
            // The tiles are the list's rows, built as they scroll into view;
            // what comes before and after them is its header and footer.
            body: DashboardDeviceGrid {
                id: list
                objectName: "dashboardList"
                sideMargin: 12
                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                showTiles: !page.showCompany && page.hasDevices // qmllint disable unqualified
                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                dashboardState: st // qmllint disable unqualified
                header: Item {
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    width: list.width // qmllint disable unqualified
                    height: content.height + 24
                    Column {
                        id: content
                        x: 12
                        y: 12
                        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                        width: list.width - 24 // qmllint disable unqualified
                        spacing: 12

                        Banner {
                            // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                            visible: page.banner !== "" // qmllint disable unqualified
                            width: parent.width
                        }
                        KoReveal {
                            width: parent.width
                            height: greeting.height
                            staggerIndex: 0
                            Greeting {
                                id: greeting
                                width: parent.width
                            }
                        }
                        ModeToggle {
                            // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                            visible: st.hasCompany // qmllint disable unqualified
                            width: parent.width
                        }
                        KoReveal {
                            // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                            visible: page.showCompany // qmllint disable unqualified
                            width: parent.width
                            height: visible ? companyView.height : 0
                            staggerIndex: 1
                            CompanyHomeView {
                                id: companyView
                                width: parent.width
                                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                                organisation: page.company // qmllint disable unqualified
                                userId: st.userId // qmllint disable unqualified
                                viewDevicesAction: function () {
                                    st.setCompanyView(false);
                                }
                            }
                        }
                        KoReveal {
                            // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                            visible: !page.showCompany // qmllint disable unqualified
                            width: parent.width
                            height: visible ? stats.height : 0
                            staggerIndex: 1
                            Flow {
                                id: stats
                                objectName: "statCards"
                                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                                readonly property int perRow: page.statCardsPerRow(width) // qmllint disable unqualified
                                width: parent.width
                                spacing: 12
                                // As many cards as figures, kept while the figures
                                // change: a reading updates its card, it does not
                                // build all four again.
                                Repeater {
                                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                                    model: page.statCards.length // qmllint disable unqualified
                                    delegate: StatCard {
                                        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                                        card: page.statCards[index] || ({}) // qmllint disable unqualified
                                        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                                        width: page.itemWidth(stats.width, stats.perRow) // qmllint disable unqualified
                                    }
                                }
                            }
                        }
                        KoReveal {
                            // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                            visible: !page.showCompany // qmllint disable unqualified
                            width: parent.width
                            height: visible ? aiChat.height : 0
                            staggerIndex: 2
                            KoDashboardAiChat {
                                id: aiChat
                                width: parent.width
                            }
                        }
                        KoReveal {
                            // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                            visible: !page.showCompany // qmllint disable unqualified
                            width: parent.width
                            height: visible ? groupsRow.height : 0
                            staggerIndex: 3
                            GroupsRow {
                                id: groupsRow
                                width: parent.width
                            }
                        }

                        // Nothing known and the load failed.
                        Column {
                            objectName: "dashboardError"
                            // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                            visible: !page.showCompany && page.showError // qmllint disable unqualified
                            width: parent.width
                            spacing: 12
                            topPadding: 24
                            MaterialIcon {
                                anchors.horizontalCenter: parent.horizontalCenter
                                name: "cloud_off"
                                size: 44
                                color: Ko.textMuted
                            }
                            SectionText {
                                objectName: "dashboardErrorText"
                                width: parent.width
                                horizontalAlignment: Text.AlignHCenter
                                wrapMode: Text.Wrap
                                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                                text: st.loadError // qmllint disable unqualified
                                color: Ko.textMuted
                            }
                            CasoruButton {
                                objectName: "tryAgain"
                                anchors.horizontalCenter: parent.horizontalCenter
                                label: "Try again"
                                variant: "primary"
                                action: function () {
                                    st.retry();
                                }
                            }
                        }

                        // Built only for a user with devices, so no one else's
                        // dashboard fetches charts.
                        Loader {
                            objectName: "dashboardChartsSlot"
                            // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                            active: page.hasDevices && st.userId !== "" // qmllint disable unqualified
                            // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                            visible: active && !page.showCompany // qmllint disable unqualified
                            width: parent.width
                            sourceComponent: KoDashboardCharts {
                                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                                userId: st.userId // qmllint disable unqualified
                            }
                        }
                    }
                }
                footer: Item {
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    width: list.width // qmllint disable unqualified
                    height: tail.height + 12
                    Column {
                        id: tail
                        x: 12
                        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                        width: list.width - 24 // qmllint disable unqualified
                        spacing: 12
                        // Keeps the gap to the last row of tiles.
                        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                        topPadding: list.count > 0 ? 12 : 0 // qmllint disable unqualified

                        Column {
                            objectName: "camerasSection"
                            // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                            visible: !page.showCompany && page.hasDevices && page.cameras.length > 0 // qmllint disable unqualified
                            width: parent.width
                            spacing: 12
                            Item {
                                width: parent.width
                                height: 36
                                Row {
                                    anchors.verticalCenter: parent.verticalCenter
                                    spacing: 8
                                    MaterialIcon {
                                        anchors.verticalCenter: parent.verticalCenter
                                        name: "videocam"
                                        size: 22
                                        color: Ko.primary
                                    }
                                    SectionText {
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: "Cameras"
                                        font.pixelSize: 16
                                        font.weight: Font.Bold
                                    }
                                }
                                CasoruButton {
                                    objectName: "camerasViewAll"
                                    anchors.right: parent.right
                                    anchors.verticalCenter: parent.verticalCenter
                                    label: "View all"
                                    variant: "ghost"
                                    size: "sm"
                                    action: function () {
                                        Navigator.pushNamed("/dashboard/cameras");
                                    }
                                }
                            }
                            Flow {
                                id: cameraGrid
                                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                                readonly property int perRow: page.cameraTilesPerRow(width) // qmllint disable unqualified
                                width: parent.width
                                spacing: 12
                                Repeater {
                                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                                    model: page.cameras // qmllint disable unqualified
                                    delegate: CameraTile {
                                        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                                        view: list // qmllint disable unqualified
                                        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                                        width: page.itemWidth(cameraGrid.width, cameraGrid.perRow) // qmllint disable unqualified
                                    }
                                }
                            }
                        }

                        SectionText {
                            objectName: "dashboardEmpty"
                            // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                            visible: !page.showCompany && !page.hasDevices && !page.showError // qmllint disable unqualified
                            width: parent.width
                            topPadding: 24
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.Wrap
                            text: "No devices yet. Add one from the menu above to start."
                            color: Ko.textMuted
                        }
                    }
                }
            }
        }
    }

    Rectangle {
        objectName: "dashboardSpinnerPage"
        anchors.fill: parent
        visible: page.showSpinner
        color: Ko.bg
        CasoruSpinner {
            objectName: "dashboardSpinner"
            anchors.centerIn: parent
        }
    }

    // Pulling the list loads it again.
    Connections {
        // qmllint: the C++ side hands this object over as a QObject.
        target: framed.item ? framed.item.frameState : null // qmllint disable type
        function onRefreshFinished() {
            st.load();
        }
    }
}
