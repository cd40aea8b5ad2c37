pragma Singleton
import QtQuick

// CasoruDialog.show(context, title, content, confirmLabel, onConfirm): a
// confirmation dialog over the window of `context`. The answer is a promise
// that settles (with no value) when the dialog closes, whichever way;
// only the confirm button runs onConfirm. `options` (optional) sets further
// properties of the popup, such as its closePolicy; {cancelShown: false}
// makes a notice whose one button closes it.
QtObject {
    id: api
    // Made on first use by its file name: the popup imports this module,
    // and every importer of a module loads its singletons first, so
    // naming the popup's type here would close a loading circle.
    property Component popup: null
    function popupComponent() {
        if (!api.popup)
            api.popup = Qt.createComponent("CasoruDialogPopup.qml")
        return api.popup
    }

    function hostOf(item) {
        let top = item
        while (top && top.parent)
            top = top.parent
        return top
    }

    function show(context, title, content, confirmLabel, onConfirm, options) {
        return new Promise(function (resolve) {
            const props = {
                title: title, content: content, confirmLabel: confirmLabel, onConfirm: onConfirm
            }
            for (const k in (options || {}))
                props[k] = options[k]
            const d = api.popupComponent().createObject(api.hostOf(context), props)
            d.closed.connect(function () {
                resolve()
                d.destroy()
            })
            d.open()
        })
    }
}
