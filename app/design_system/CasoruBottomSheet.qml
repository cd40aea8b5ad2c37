pragma Singleton
import QtQuick

// CasoruBottomSheet.show(context, title, builder): a titled modal sheet over
// the window of `context`, as tall as its content. `builder` is a Component;
// the content it makes may declare `property var sheet` and close the sheet
// with sheet.finish(value). The promise settles with that value, or with
// undefined when the sheet is dismissed (tap outside, drag down, Escape).
QtObject {
    id: api
    readonly property Component popup: Component { CasoruBottomSheetPopup { } }

    function hostOf(item) {
        let top = item
        while (top && top.parent)
            top = top.parent
        return top
    }

    function show(context, title, builder) {
        return new Promise(function (resolve) {
            const s = api.popup.createObject(api.hostOf(context), { title: title, builder: builder })
            s.closed.connect(function () {
                resolve(s.result)
                s.destroy()
            })
            s.open()
        })
    }
}
