pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Casoru.Ui
import Casoru.Widgets
import Casoru.Features
// The Effects sheet over the background controller: a preview of the own
// camera with the effect, None and Blur with the blur strength, the preset
// backgrounds and a photo of the user's own. It redraws after each change.
CallSheet {
    id: sheet
    property CallControlsState controls: null
    property CallVideoRenderer localRenderer: null
    property bool localHasVideo: false
    readonly property int mode: CallBackgroundController.mode

    objectName: "callEffectsSheet"

    Item {
        width: parent.width
        height: 48
        Text {
            anchors.centerIn: parent
            text: "Effects"
            color: sheet.ink
            font.family: Ko.headingFont
            font.pixelSize: 17
            font.weight: Font.Bold
        }
        CallSideButton {
            objectName: "effectsSheetClose"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            icon: "assets/icons/ui/close.svg"
            hint: "Close"
            onTapped: sheet.close()
        }
    }
    Item {
        width: parent.width
        height: 224 + 16
        Rectangle {
            id: previewFrame
            objectName: "effectsPreview"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 168
            height: 224
            radius: 16
            color: "#0e1013"
            clip: true
            CallBackgroundPreview {
                anchors.fill: parent
                visible: sheet.localHasVideo
                backgroundMode: CallBackgroundController.mode
                blurSigma: CallBackgroundController.effectiveBlurSigma
                imageSource: CallBackgroundController.imageSource
                CallVideoView {
                    anchors.fill: parent
                    renderer: sheet.visible && sheet.localHasVideo ? sheet.localRenderer : null
                    fit: CallVideoView.Fit.Cover
                    mirror: true
                }
            }
            Column {
                objectName: "effectsCameraOff"
                anchors.centerIn: parent
                visible: !sheet.localHasVideo
                spacing: 8
                CasoruIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    source: "assets/icons/ui/videocam_off.svg"
                    size: 32
                    color: sheet.inkMuted
                }
                Text {
                    text: "Camera off"
                    color: sheet.inkMuted
                    font.family: Ko.bodyFont
                    font.pixelSize: 14
                }
            }
        }
    }
    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 10
        EffectChip {
            objectName: "effectNone"
            label: "None"
            icon: "assets/icons/ui/block.svg"
            selected: sheet.mode === 0
            onTapped: CallBackgroundController.setNone()
        }
        EffectChip {
            objectName: "effectBlur"
            label: "Blur"
            icon: "assets/icons/ui/blur.svg"
            selected: sheet.mode === 1
            onTapped: CallBackgroundController.setBlur()
        }
    }
    Item { width: 1; height: 8 }
    Row {
        objectName: "blurStrengthRow"
        visible: sheet.mode === 1
        width: parent.width
        height: visible ? 44 : 0
        spacing: 8
        CasoruIcon {
            anchors.verticalCenter: parent.verticalCenter
            source: "assets/icons/ui/blur.svg"
            size: 16
            color: sheet.inkMuted
        }
        Slider {
            id: strength
            objectName: "blurStrength"
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 2 * (26 + 8)
            from: 2
            to: 30
            value: CallBackgroundController.blurSigma
            onMoved: CallBackgroundController.setBlurSigma(value)
        }
        CasoruIcon {
            anchors.verticalCenter: parent.verticalCenter
            source: "assets/icons/ui/blur.svg"
            size: 26
            color: sheet.inkMuted
        }
    }
    Text {
        width: parent.width
        height: 32
        verticalAlignment: Text.AlignVCenter
        text: "Backgrounds"
        color: sheet.ink
        font.family: Ko.bodyFont
        font.pixelSize: 14
        font.weight: Font.DemiBold
    }
    Row {
        objectName: "backgroundStrip"
        width: parent.width
        height: 96
        spacing: 10
        Repeater {
            model: sheet.controls ? sheet.controls.backgroundPresets : []
            delegate: BackgroundThumb {
                required property var modelData
                required property int index
                objectName: "backgroundPreset:" + index
                caption: modelData.caption
                image: modelData.source
                selected: sheet.mode === 2
                          && String(CallBackgroundController.imageSource) === String(modelData.source)
                onTapped: CallBackgroundController.setImage(modelData.asset)
            }
        }
        BackgroundThumb {
            objectName: "backgroundPhoto"
            caption: "Photo"
            photo: true
            onTapped: if (sheet.controls) sheet.controls.pickBackgroundPhoto()
        }
    }
    Item { width: 1; height: 10 }
    Rectangle {
        objectName: "effectsNote"
        width: parent.width
        height: note.implicitHeight + 20
        radius: 12
        color: "#1f262e"
        CasoruIcon {
            id: noteIcon
            x: 12
            y: 12
            source: "assets/icons/ui/visibility.svg"
            size: 18
            color: sheet.inkMuted
        }
        Text {
            id: note
            anchors.left: noteIcon.right
            anchors.leftMargin: 10
            anchors.right: parent.right
            anchors.rightMargin: 12
            y: 10
            wrapMode: Text.WordWrap
            text: "On this device the effect is a preview on YOUR screen only — the other person still sees your real camera. True background blur on the outgoing video needs on-device person segmentation plus a WebRTC video-processor hook, which this build does not ship yet."
            color: sheet.inkMuted
            font.family: Ko.bodyFont
            font.pixelSize: 12
        }
    }

    component EffectChip: Rectangle {
        id: chip
        property string label
        property string icon
        property bool selected: false
        signal tapped()
        width: chipRow.implicitWidth + 28
        height: 36
        radius: 18
        color: selected ? "#263ddc84" : "#1fffffff"
        border.color: selected ? "#3ddc84" : "transparent"
        border.width: selected ? 1.5 : 0
        Row {
            id: chipRow
            anchors.centerIn: parent
            spacing: 6
            CasoruIcon {
                anchors.verticalCenter: parent.verticalCenter
                source: chip.icon
                size: 18
                color: chip.selected ? "#3ddc84" : "#ffffff"
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: chip.label
                color: chip.selected ? "#3ddc84" : "#ffffff"
                font.family: Ko.bodyFont
                font.pixelSize: 14
            }
        }
        MouseArea {
            anchors.fill: parent
            onClicked: chip.tapped()
        }
    }

    component BackgroundThumb: Item {
        id: thumb
        property string caption
        property url image
        property bool selected: false
        property bool photo: false
        signal tapped()
        width: 72
        height: 96
        Rectangle {
            id: frame
            width: 72
            height: 72
            radius: 12
            color: "#1f262e"
            border.color: thumb.selected ? "#3ddc84" : "#22ffffff"
            border.width: thumb.selected ? 2 : 1
            clip: true
            Image {
                anchors.fill: parent
                anchors.margins: 2
                visible: !thumb.photo
                source: thumb.photo ? "" : thumb.image
                fillMode: Image.PreserveAspectCrop
                sourceSize.width: 144
                sourceSize.height: 144
                asynchronous: true
            }
            CasoruIcon {
                anchors.centerIn: parent
                visible: thumb.photo
                source: "assets/icons/ui/add_photo.svg"
                size: 26
                color: "#ffffff"
            }
        }
        Text {
            anchors.top: frame.bottom
            anchors.topMargin: 4
            anchors.horizontalCenter: frame.horizontalCenter
            text: thumb.caption
            color: thumb.selected ? "#3ddc84" : "#c8ced6"
            font.family: Ko.bodyFont
            font.pixelSize: 12
        }
        MouseArea {
            anchors.fill: parent
            onClicked: thumb.tapped()
        }
    }
}
