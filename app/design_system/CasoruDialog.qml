pragma Singleton
import QtQuick

// CasoruDialog.show(context, title, content, confirmLabel, onConfirm): a
// confirmation dialog over the window of `context`. The answer is a promise
// that settles (with no value) when the dialog closes, whichever way;
// only the confirm button runs onConfirm.
QtObject {
    id: api
    readonly property Component popup: Component { CasoruDialogPopup { } }

    function hostOf(item) {
        let top = item
        while (top && top.parent)
            top = top.parent
        return top
    }

    function show(context, title, content, confirmLabel, onConfirm) {
        return new Promise(function (resolve) {
            const d = api.popup.createObject(api.hostOf(context), {
                title: title, content: content, confirmLabel: confirmLabel, onConfirm: onConfirm
            })
            d.closed.connect(function () {
                resolve()
                d.destroy()
            })
            d.open()
        })
    }
}
