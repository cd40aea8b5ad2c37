import QtQuick
import Casoru.Ui
import Casoru.Features

// What a model list shows in place of its rows: a spinner while the catalog
// loads, an error icon with the failure or the empty text otherwise.
Item {
    id: root
    property ModelListState list: null
    objectName: "modelListStatus"
    visible: list !== null && list.status !== ModelListState.Ready

    CasoruSpinner {
        objectName: "modelListLoading"
        anchors.centerIn: parent
        visible: root.list !== null && root.list.status === ModelListState.Loading
        size: 32
    }
    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 420)
        spacing: 10
        visible: root.list !== null && (root.list.status === ModelListState.Failed || root.list.status === ModelListState.Empty)
        CasoruIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            source: "assets/icons/ui/error_outline.svg"
            size: 36
            color: root.list && root.list.status === ModelListState.Failed ? Ko.danger : Ko.textMuted
        }
        Text {
            objectName: "modelListMessage"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.list ? root.list.errorText : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 8
            elide: Text.ElideRight
            font.family: Ko.bodyFont
            font.pixelSize: 14
            color: Ko.textMuted
        }
    }
}
