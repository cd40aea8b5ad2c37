pragma Singleton
import QtQuick

// VoiceChatOverlay.show(context, chatRoomId): the hands-free voice sheet
// over the window of `context`, talking at once. `chatRoomId` (optional) is
// the AI chat room the spoken exchange joins. The promise settles when the
// sheet has closed.
QtObject {
    id: api
    // Made on first use by its file name: the sheet imports this module,
    // and every importer of a module loads its singletons first.
    property Component sheet: null
    function sheetComponent() {
        if (!api.sheet)
            api.sheet = Qt.createComponent("VoiceChatSheet.qml")
        return api.sheet
    }

    function hostOf(item) {
        let top = item
        while (top && top.parent)
            top = top.parent
        return top
    }

    function show(context, chatRoomId) {
        return new Promise(function (resolve) {
            const s = api.sheetComponent().createObject(api.hostOf(context),
                {
                    opener: context,
                    chatRoomId: chatRoomId === undefined || chatRoomId === null ? "" : String(chatRoomId)
                })
            s.closed.connect(function () {
                resolve(undefined)
                s.destroy()
            })
            s.open()
        })
    }
}
