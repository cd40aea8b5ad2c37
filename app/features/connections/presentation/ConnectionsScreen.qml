pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Casoru.Ui
import Casoru.Widgets
import Casoru.Features

// The user's connections: the search with the allow-search switch, the
// user's other saved accounts, the four tabs (connected, requested, for me,
// AI notification recipients) and the dialog that shares cameras.
Item {
    id: root
    property var route
    readonly property alias screenState: st
    readonly property alias shareDialog: shareDialog
    objectName: "ConnectionsScreen"

    ConnectionsScreenState {
        id: st
        autoLoad: true
        onShareChanged: {
            if (st.shareOpen && !shareDialog.opened)
                shareDialog.open()
            else if (!st.shareOpen && shareDialog.visible)
                shareDialog.close()
        }
    }

    component Glyph: Text {
        property real size: 20
        textFormat: Text.PlainText
        font.family: "Material Icons"
        font.pixelSize: size
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: Ko.text
    }

    component Line: Text {
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: Ko.text
        font.family: Ko.bodyFont
        font.pixelSize: 14
    }

    // A camera: filled for a computer's own webcam, outlined otherwise.
    component CameraBadge: Rectangle {
        property bool local: false
        objectName: local ? "cameraFilled" : "cameraOutlined"
        width: 36
        height: 36
        radius: 18
        color: local ? Ko.primary : "transparent"
        border.width: local ? 0 : 1.5
        border.color: Ko.primary
        Glyph {
            anchors.centerIn: parent
            text: "videocam"
            size: 20
            color: parent.local ? Ko.onPrimary : Ko.primary
        }
    }

    // Pulling a list down past its top runs `refresh`.
    component PullList: Flickable {
        id: pl
        property var refresh: null
        clip: true
        contentWidth: width
        boundsBehavior: Flickable.DragOverBounds
        onDragEnded: {
            if (verticalOvershoot < -64 && typeof pl.refresh === "function")
                // qmllint: a callback the user of this item hands in: a function, or null.
                pl.refresh() // qmllint disable type
        }
    }

    component ConnectionRow: Item {
        id: cr
        required property int row
        required property string name
        required property string initial
        required property string subtitle
        property int tab: 0
        objectName: "connectionRow:" + tab + ":" + row
        width: parent ? parent.width : 400
        height: 108
        KoSurface {
            anchors.fill: parent
            anchors.topMargin: 4
            anchors.bottomMargin: 4
            padding: 12
            Item {
                anchors.fill: parent
                CasoruAvatar {
                    id: avatar
                    size: 40
                    initials: cr.initial
                }
                Column {
                    anchors.left: avatar.right
                    anchors.leftMargin: 12
                    anchors.right: parent.right
                    spacing: 2
                    Line {
                        objectName: "connectionName"
                        width: parent.width
                        text: cr.name
                        font.weight: Font.Bold
                        font.pixelSize: 15
                    }
                    Line {
                        objectName: "connectionSubtitle"
                        width: parent.width
                        text: cr.subtitle
                        color: Ko.textMuted
                        font.pixelSize: 12
                    }
                }
                Row {
                    id: buttons
                    anchors.left: avatar.right
                    anchors.leftMargin: 12
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    spacing: 8
                    readonly property int count: cr.tab === 1 ? 1 : 2
                    readonly property real each: (width - spacing * (count - 1)) / count
                    CasoruButton {
                        objectName: "rowShare"
                        visible: cr.tab === 0
                        width: buttons.each
                        expand: true
                        size: "sm"
                        label: "Share"
                        icon: "assets/icons/camera.svg"
                        action: st.busy ? null : function () { st.shareAt(cr.row) }
                    }
                    CasoruButton {
                        objectName: "rowAccept"
                        visible: cr.tab === 2
                        width: buttons.each
                        expand: true
                        size: "sm"
                        label: "Accept"
                        action: st.busy ? null : function () { st.acceptAt(cr.row) }
                    }
                    CasoruButton {
                        objectName: "rowRemove"
                        width: buttons.each
                        expand: true
                        size: "sm"
                        variant: "danger"
                        label: cr.tab === 2 ? "Decline" : "Remove"
                        action: st.busy ? null : function () { st.removeAt(cr.tab, cr.row) }
                    }
                }
            }
        }
    }

    component RowsPage: Item {
        id: rp
        property int tab: 0
        property var model: null
        Line {
            objectName: "noItems:" + rp.tab
            anchors.centerIn: parent
            visible: rp.model.count === 0
            text: "No items"
            color: Ko.textMuted
        }
        PullList {
            objectName: "rowsList:" + rp.tab
            anchors.fill: parent
            visible: rp.model.count > 0
            contentHeight: rows.implicitHeight + 16
            refresh: function () { st.load() }
            Column {
                id: rows
                width: parent.width
                y: 8
                Repeater {
                    model: rp.model
                    delegate: ConnectionRow { tab: rp.tab }
                }
            }
        }
    }

    DashboardScaffold {
        id: frame
        anchors.fill: parent
        title: "Connections"
        currentRoute: "/dashboard/connections"
        body: Item {
            ColumnLayout {
                id: page
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                anchors.topMargin: 12
                spacing: 10

                KoSurface {
                    objectName: "searchSurface"
                    Layout.fillWidth: true
                    Layout.maximumWidth: 860
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredHeight: searchColumn.implicitHeight + 28
                    padding: 14
                    Column {
                        id: searchColumn
                        width: parent.width
                        spacing: 10
                        Row {
                            spacing: 12
                            CasoruSwitch {
                                objectName: "allowSearchSwitch"
                                anchors.verticalCenter: parent.verticalCenter
                                value: st.allowSearch
                                changeAction: st.switchEnabled ? function (v) { st.toggleAllowSearch(v) } : null
                            }
                            Line {
                                anchors.verticalCenter: parent.verticalCenter
                                text: "Allow others to find me"
                            }
                        }
                        Item {
                            width: parent.width
                            height: Math.max(searchField.implicitHeight, searchButton.implicitHeight)
                            CasoruTextField {
                                id: searchField
                                objectName: "connectionsSearchField"
                                anchors.left: parent.left
                                anchors.right: searchButton.left
                                anchors.rightMargin: 10
                                anchors.verticalCenter: parent.verticalCenter
                                label: "Search by @handle, email or phone"
                                prefixIcon: "assets/icons/ui/search.svg"
                                text: st.searchText
                                changeAction: function (t) { st.searchText = t }
                                submitAction: function () { st.submitSearch() }
                            }
                            CasoruButton {
                                id: searchButton
                                objectName: "connectionsSearch"
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                size: "sm"
                                label: st.searchLabel
                                icon: "assets/icons/ui/search.svg"
                                action: st.canSearch ? function () { st.search() } : null
                            }
                        }
                        CasoruSpinner {
                            objectName: "searchSpinner"
                            anchors.horizontalCenter: parent.horizontalCenter
                            visible: st.searching
                            size: 24
                        }
                        Line {
                            objectName: "noUsersFound"
                            width: parent.width
                            visible: st.noResults
                            horizontalAlignment: Text.AlignHCenter
                            text: "No users found."
                            color: Ko.textMuted
                        }
                        Flickable {
                            objectName: "searchResults"
                            width: parent.width
                            // qmllint: the C++ side hands this object over as a QObject.
                            visible: !st.searching && st.searched && st.results.count > 0 // qmllint disable type
                            height: visible ? Math.min(260, hits.implicitHeight) : 0
                            contentWidth: width
                            contentHeight: hits.implicitHeight
                            clip: true
                            boundsBehavior: Flickable.StopAtBounds
                            Column {
                                id: hits
                                width: parent.width
                                spacing: 6
                                Repeater {
                                    model: st.results
                                    delegate: Item {
                                        id: hit
                                        required property int row
                                        required property string name
                                        required property string initial
                                        required property string handle
                                        required property string email
                                        required property string phone
                                        required property string relation
                                        required property string actions
                                        required property bool hasEmail
                                        required property string pictureUrl
                                        objectName: "searchHit:" + row
                                        width: hits.width
                                        height: Math.max(56, hitText.implicitHeight + 12)
                                        CasoruAvatar {
                                            id: hitAvatar
                                            anchors.left: parent.left
                                            anchors.verticalCenter: parent.verticalCenter
                                            size: 40
                                            initials: hit.initial
                                            picture: hit.pictureUrl
                                        }
                                        Column {
                                            id: hitText
                                            anchors.left: hitAvatar.right
                                            anchors.leftMargin: 12
                                            anchors.right: hitButtons.left
                                            anchors.rightMargin: 8
                                            anchors.verticalCenter: parent.verticalCenter
                                            spacing: 2
                                            Line {
                                                objectName: "hitName"
                                                width: parent.width
                                                text: hit.name
                                                font.weight: Font.DemiBold
                                                font.pixelSize: 15
                                            }
                                            Line {
                                                objectName: "hitHandle"
                                                width: parent.width
                                                visible: hit.handle !== ""
                                                text: hit.handle
                                                color: Ko.textMuted
                                                font.pixelSize: 12
                                            }
                                            Flow {
                                                width: parent.width
                                                spacing: 8
                                                Line { visible: hit.email !== ""; text: hit.email; color: Ko.textMuted; font.pixelSize: 12 }
                                                Line { visible: hit.phone !== ""; text: hit.phone; color: Ko.textMuted; font.pixelSize: 12 }
                                                Line { objectName: "hitRelation"; text: hit.relation; color: Ko.textMuted; font.pixelSize: 12 }
                                            }
                                        }
                                        Row {
                                            id: hitButtons
                                            objectName: "hitButtons"
                                            anchors.right: parent.right
                                            anchors.verticalCenter: parent.verticalCenter
                                            spacing: 6
                                            CasoruButton {
                                                objectName: "hitAccept"
                                                visible: hit.actions === "acceptDecline"
                                                size: "sm"
                                                label: "Accept"
                                                action: st.busy ? null : function () { st.hitAction(hit.row, "accept") }
                                            }
                                            CasoruButton {
                                                objectName: "hitRemove"
                                                visible: hit.actions === "remove" || hit.actions === "acceptDecline" || hit.actions === "cancel"
                                                size: "sm"
                                                variant: "danger"
                                                label: hit.actions === "acceptDecline" ? "Decline" : hit.actions === "cancel" ? "Cancel" : "Remove"
                                                action: st.busy ? null : function () { st.hitAction(hit.row, "remove") }
                                            }
                                            CasoruButton {
                                                objectName: "hitConnect"
                                                visible: hit.actions === "connect"
                                                size: "sm"
                                                variant: "ghost"
                                                label: "Connect"
                                                action: st.busy || !hit.hasEmail ? null : function () { st.hitAction(hit.row, "connect") }
                                            }
                                        }
                                    }
                                }
                            }
                        }
                    }
                }

                Repeater {
                    model: st.suggestions
                    delegate: KoSurface {
                        id: suggestion
                        required property int row
                        required property string line
                        objectName: "suggestion:" + row
                        Layout.fillWidth: true
                        Layout.maximumWidth: 860
                        Layout.alignment: Qt.AlignHCenter
                        Layout.preferredHeight: 72
                        padding: 12
                        Item {
                            anchors.fill: parent
                            Glyph {
                                id: people
                                anchors.verticalCenter: parent.verticalCenter
                                text: "people"
                                size: 26
                                color: Ko.primary
                            }
                            Column {
                                anchors.left: people.right
                                anchors.leftMargin: 12
                                anchors.right: suggestionButtons.left
                                anchors.rightMargin: 8
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 2
                                Line { text: "Your other account"; font.weight: Font.Bold }
                                Line {
                                    objectName: "suggestionLine"
                                    width: parent.width
                                    text: suggestion.line
                                    wrapMode: Text.Wrap
                                    maximumLineCount: 2
                                    color: Ko.textMuted
                                    font.pixelSize: 12
                                }
                            }
                            Row {
                                id: suggestionButtons
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 6
                                CasoruButton {
                                    objectName: "suggestionDismiss"
                                    size: "sm"
                                    variant: "ghost"
                                    label: "Not now"
                                    action: st.busy ? null : function () { st.dismissSuggestion(suggestion.row) }
                                }
                                CasoruButton {
                                    objectName: "suggestionConnect"
                                    size: "sm"
                                    label: "Connect"
                                    icon: "assets/icons/ui/person.svg"
                                    action: st.busy ? null : function () { st.connectSuggestion(suggestion.row) }
                                }
                            }
                        }
                    }
                }

                T.TabBar {
                    id: tabs
                    objectName: "connectionsTabs"
                    Layout.fillWidth: true
                    Layout.maximumWidth: 860
                    Layout.alignment: Qt.AlignHCenter
                    implicitHeight: 44
                    currentIndex: st.currentTab
                    onCurrentIndexChanged: st.currentTab = currentIndex
                    contentItem: ListView {
                        model: tabs.contentModel
                        currentIndex: tabs.currentIndex
                        orientation: ListView.Horizontal
                        boundsBehavior: Flickable.StopAtBounds
                        flickableDirection: Flickable.AutoFlickIfNeeded
                        clip: true
                    }
                    background: Rectangle {
                        color: "transparent"
                        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Ko.border }
                    }
                    Repeater {
                        model: ["Connected", "Requested", "For me", "AI Notifications"]
                        delegate: T.TabButton {
                            id: tabButton
                            required property int index
                            required property string modelData
                            objectName: "tab:" + index
                            implicitHeight: 44
                            implicitWidth: tabLabel.implicitWidth + 32
                            // qmllint: the content holds ids the popup's own bindings read, so it is built at once.
                            // qmllint disable deferred-property-id
                            contentItem: Item {
                                // qmllint enable deferred-property-id
                                Row {
                                    id: tabLabel
                                    anchors.centerIn: parent
                                    spacing: 6
                                    Line {
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: tabButton.modelData
                                        color: tabButton.checked ? Ko.primary : Ko.textMuted
                                        font.weight: tabButton.checked ? Font.DemiBold : Font.Normal
                                    }
                                    CasoruBadge {
                                        objectName: "forMeBadge"
                                        anchors.verticalCenter: parent.verticalCenter
                                        visible: tabButton.index === 2 && st.incomingCount > 0
                                        text: st.incomingCount
                                        tone: "alert"
                                    }
                                    Glyph {
                                        objectName: "forMeBell"
                                        anchors.verticalCenter: parent.verticalCenter
                                        visible: tabButton.index === 2 && st.newRequestEvent
                                        text: "notifications_active"
                                        size: 16
                                        color: Ko.danger
                                    }
                                }
                            }
                            background: Rectangle {
                                color: "transparent"
                                Rectangle {
                                    anchors.bottom: parent.bottom
                                    width: parent.width
                                    height: 2
                                    visible: tabButton.checked
                                    color: Ko.primary
                                }
                            }
                        }
                    }
                }

                Item {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.maximumWidth: 860
                    Layout.alignment: Qt.AlignHCenter
                    CasoruSpinner {
                        objectName: "connectionsSpinner"
                        anchors.centerIn: parent
                        visible: st.showSpinner
                        size: 32
                    }
                    Column {
                        objectName: "connectionsError"
                        anchors.centerIn: parent
                        width: Math.min(parent.width - 32, 420)
                        visible: !st.showSpinner && st.errorText !== ""
                        spacing: 12
                        Line {
                            objectName: "connectionsErrorText"
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.Wrap
                            elide: Text.ElideNone
                            text: st.errorText
                            color: Ko.textMuted
                        }
                        CasoruButton {
                            objectName: "connectionsRetry"
                            anchors.horizontalCenter: parent.horizontalCenter
                            size: "sm"
                            label: "Retry"
                            action: function () { st.load() }
                        }
                    }
                    StackLayout {
                        objectName: "tabPages"
                        anchors.fill: parent
                        visible: !st.showSpinner && st.errorText === ""
                        currentIndex: st.currentTab
                        RowsPage { tab: 0; model: st.connected }
                        RowsPage { tab: 1; model: st.outgoing }
                        RowsPage { tab: 2; model: st.incoming }
                        Item {
                            objectName: "aiPage"
                            CasoruSpinner {
                                objectName: "aiSpinner"
                                anchors.centerIn: parent
                                visible: st.cameraLoading
                                size: 28
                            }
                            Line {
                                objectName: "aiEmpty"
                                anchors.centerIn: parent
                                width: Math.min(parent.width - 32, 460)
                                // qmllint: the C++ side hands this object over as a QObject.
                                visible: !st.cameraLoading && st.aiCameras.count === 0 // qmllint disable type
                                horizontalAlignment: Text.AlignHCenter
                                wrapMode: Text.Wrap
                                elide: Text.ElideNone
                                color: Ko.textMuted
                                text: "No AI notification connections configured.\n\nGo to Cameras > AI Config to set up notification preferences for detected people."
                            }
                            PullList {
                                objectName: "aiList"
                                anchors.fill: parent
                                // qmllint: the C++ side hands this object over as a QObject.
                                visible: !st.cameraLoading && st.aiCameras.count > 0 // qmllint disable type
                                contentHeight: aiColumn.implicitHeight + 16
                                refresh: function () { st.loadAIConnections() }
                                Column {
                                    id: aiColumn
                                    width: parent.width
                                    y: 8
                                    spacing: 8
                                    Repeater {
                                        model: st.aiCameras
                                        delegate: KoSurface {
                                            id: aiCamera
                                            required property int row
                                            required property string name
                                            required property bool local
                                            required property string subtitle
                                            required property var recipients
                                            property bool expanded: false
                                            objectName: "aiCamera:" + row
                                            width: aiColumn.width
                                            height: aiBody.implicitHeight + 24
                                            padding: 12
                                            Column {
                                                id: aiBody
                                                width: parent.width
                                                spacing: 8
                                                Item {
                                                    objectName: "aiCameraHeader"
                                                    width: parent.width
                                                    height: 40
                                                    CameraBadge {
                                                        id: aiBadge
                                                        anchors.verticalCenter: parent.verticalCenter
                                                        local: aiCamera.local
                                                    }
                                                    Column {
                                                        anchors.left: aiBadge.right
                                                        anchors.leftMargin: 12
                                                        anchors.right: chevron.left
                                                        anchors.verticalCenter: parent.verticalCenter
                                                        Line {
                                                            objectName: "aiCameraName"
                                                            width: parent.width
                                                            text: aiCamera.name
                                                            font.weight: Font.DemiBold
                                                        }
                                                        Line {
                                                            objectName: "aiCameraSubtitle"
                                                            width: parent.width
                                                            text: aiCamera.subtitle
                                                            color: Ko.textMuted
                                                            font.pixelSize: 12
                                                        }
                                                    }
                                                    Glyph {
                                                        id: chevron
                                                        anchors.right: parent.right
                                                        anchors.verticalCenter: parent.verticalCenter
                                                        text: aiCamera.expanded ? "expand_less" : "expand_more"
                                                        color: Ko.textMuted
                                                    }
                                                    TapHandler { onTapped: aiCamera.expanded = !aiCamera.expanded }
                                                }
                                                Repeater {
                                                    model: aiCamera.expanded ? aiCamera.recipients : []
                                                    delegate: Item {
                                                        id: recipient
                                                        required property var modelData
                                                        objectName: "recipient:" + modelData.userId
                                                        width: aiBody.width
                                                        height: 32
                                                        Glyph {
                                                            id: personGlyph
                                                            anchors.left: parent.left
                                                            anchors.leftMargin: 8
                                                            anchors.verticalCenter: parent.verticalCenter
                                                            text: "person"
                                                            color: Ko.textMuted
                                                        }
                                                        Line {
                                                            anchors.left: personGlyph.right
                                                            anchors.leftMargin: 10
                                                            anchors.right: chips.left
                                                            anchors.verticalCenter: parent.verticalCenter
                                                            text: recipient.modelData.userId
                                                        }
                                                        Row {
                                                            id: chips
                                                            anchors.right: parent.right
                                                            anchors.verticalCenter: parent.verticalCenter
                                                            spacing: 4
                                                            Repeater {
                                                                model: recipient.modelData.channels
                                                                delegate: CasoruChip {
                                                                    required property string modelData
                                                                    objectName: "channel:" + modelData
                                                                    label: modelData
                                                                    selected: true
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
                    }
                }
            }
        }
    }

    T.Popup {
        id: shareDialog
        objectName: "shareDialog"
        parent: T.Overlay.overlay
        anchors.centerIn: parent
        modal: true
        dim: true
        focus: true
        padding: 22
        closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
        width: Math.min(460, (parent ? parent.width : 460) - 32)
        implicitHeight: shareColumn.implicitHeight + topPadding + bottomPadding
        onClosed: st.closeShare()
        background: Rectangle {
            color: Ko.surface
            radius: Ko.s.cardRadius + 4
            border.color: Ko.border
            border.width: Ko.s.borderWidth
        }
        T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45) }
        // qmllint: the content holds ids the popup's own bindings read, so it is built at once.
        // qmllint disable deferred-property-id
        contentItem: Column {
            // qmllint enable deferred-property-id
            id: shareColumn
            spacing: 14
            Row {
                spacing: 10
                width: parent.width
                Glyph { text: "videocam"; size: 22; color: Ko.primary; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    objectName: "shareTitle"
                    width: parent.width - 32
                    anchors.verticalCenter: parent.verticalCenter
                    text: st.shareTitle
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.family: Ko.headingFont
                    font.pixelSize: 18
                    font.weight: Font.Bold
                    color: Ko.text
                }
            }
            Line {
                objectName: "sharesUnread"
                width: parent.width
                visible: st.sharesUnread
                wrapMode: Text.Wrap
                elide: Text.ElideNone
                color: Ko.danger
                font.pixelSize: 13
                text: "What you already share with this person could not be read, so saving is off to keep it. Close and try again."
            }
            Line {
                objectName: "noCamerasToShare"
                // qmllint: the C++ side hands this object over as a QObject.
                visible: st.shareCameras.count === 0 // qmllint disable type
                text: "No cameras available to share"
                color: Ko.textMuted
            }
            Flickable {
                width: parent.width
                height: Math.min(320, cameraRows.implicitHeight)
                contentWidth: width
                contentHeight: cameraRows.implicitHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                Column {
                    id: cameraRows
                    width: parent.width
                    Repeater {
                        model: st.shareCameras
                        delegate: Item {
                            id: shareRow
                            required property int row
                            required property string name
                            required property string typeLabel
                            required property bool local
                            required property bool ticked
                            objectName: "shareCamera:" + row
                            width: cameraRows.width
                            height: 56
                            CameraBadge {
                                id: shareBadge
                                anchors.left: parent.left
                                anchors.verticalCenter: parent.verticalCenter
                                local: shareRow.local
                            }
                            Column {
                                anchors.left: shareBadge.right
                                anchors.leftMargin: 12
                                anchors.right: tick.left
                                anchors.verticalCenter: parent.verticalCenter
                                Line { objectName: "shareCameraName"; width: parent.width; text: shareRow.name }
                                Line {
                                    objectName: "shareCameraType"
                                    width: parent.width
                                    text: shareRow.typeLabel
                                    color: Ko.textMuted
                                    font.pixelSize: 12
                                }
                            }
                            Rectangle {
                                id: tick
                                objectName: "shareTick"
                                readonly property bool checked: shareRow.ticked
                                anchors.right: parent.right
                                anchors.rightMargin: 4
                                anchors.verticalCenter: parent.verticalCenter
                                width: 22
                                height: 22
                                radius: 5
                                color: checked ? Ko.primary : "transparent"
                                border.width: checked ? 0 : 2
                                border.color: Ko.borderStrong
                                Glyph { anchors.centerIn: parent; visible: tick.checked; text: "check"; size: 16; color: Ko.onPrimary }
                            }
                            TapHandler { onTapped: st.setCameraTicked(shareRow.row, !shareRow.ticked) }
                        }
                    }
                }
            }
            Row {
                anchors.right: parent.right
                spacing: 10
                CasoruButton {
                    objectName: "shareCancel"
                    label: "Cancel"
                    variant: "ghost"
                    size: "sm"
                    action: function () { st.closeShare() }
                }
                CasoruButton {
                    objectName: "shareSave"
                    label: "Save"
                    size: "sm"
                    action: st.shareCanSave ? function () { st.saveShare() } : null
                }
            }
        }
    }
}
