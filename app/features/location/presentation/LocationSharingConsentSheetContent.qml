import QtQuick
import Casoru.Ui

// What location sharing is and what the user keeps in hand.
Column {
    id: body
    property var sheet
    objectName: "sharingConsentSheet"
    width: parent ? parent.width : 0
    spacing: 14

    component Paragraph: Text {
        width: parent ? parent.width : 0
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Ko.text
        font.family: Ko.bodyFont
        font.pixelSize: 14
    }

    component BulletRow: Item {
        id: bullet
        property string icon: ""
        property string text: ""
        width: parent ? parent.width : 0
        height: Math.max(18, bulletText.implicitHeight)
        CasoruIcon {
            id: bulletIcon
            y: 1
            source: bullet.icon
            size: 18
            color: Ko.primary
        }
        Text {
            id: bulletText
            anchors.left: bulletIcon.right
            anchors.leftMargin: 10
            anchors.right: parent.right
            text: bullet.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Ko.text
            font.family: Ko.bodyFont
            font.pixelSize: 14
        }
    }

    Paragraph {
        text: "When you share your location, the people you invite can see where you are on a map inside CaSORU. You control:"
    }
    BulletRow {
        objectName: "consentWho"
        icon: "assets/icons/ui/group.svg"
        text: "Who has access \u2014 invite and revoke any time."
    }
    BulletRow {
        objectName: "consentHowLong"
        icon: "assets/icons/ui/timer.svg"
        text: "How long \u2014 set an expiry or share indefinitely."
    }
    BulletRow {
        objectName: "consentHowPrecise"
        icon: "assets/icons/ui/tune.svg"
        text: "How precise \u2014 exact location or approximate (\u00b1500 m)."
    }
    Paragraph {
        color: Ko.textMuted
        text: "Your location is never shared without your explicit invite. You can stop sharing at any time from this screen."
    }
    CasoruButton {
        objectName: "consentUnderstood"
        width: body.width
        label: "I understand"
        // qmllint: the sheet hands itself in as a plain object.
        action: function () { body.sheet.finish(true) } // qmllint disable unqualified
    }
}
