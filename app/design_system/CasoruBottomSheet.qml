pragma Singleton
import QtQuick

// CasoruBottomSheet.show(context, title, builder): a titled modal sheet over
// the window of `context`, as tall as its content. `builder` is a Component;
// the content it makes may declare `property var sheet` and close the sheet
// with sheet.finish(value). The promise settles with that value, or with
// undefined when the sheet is dismissed (tap outside, drag down, Escape).
// show(context, title, builder, properties) also sets the given properties
// on the content once it is made; a fifth argument, {heightRatio,
// minHeightRatio, maxHeightRatio}, gives the sheet a share of the window's
// height that the handle resizes (an empty title then shows no title row).
QtObject {
    id: api
    // Made on first use by its file name: the popup imports this module,
    // and every importer of a module loads its singletons first, so
    // naming the popup's type here would close a loading circle.
    property Component popup: null
    function popupComponent() {
        if (!api.popup)
            api.popup = Qt.createComponent("CasoruBottomSheetPopup.qml")
        return api.popup
    }

    function hostOf(item) {
        let top = item
        while (top && top.parent)
            top = top.parent
        return top
    }

    function show(context, title, builder, properties, size) {
        return new Promise(function (resolve) {
            const init = { title: title, builder: builder, contentProperties: properties || {} }
            for (const key in (size || {}))
                init[key] = size[key]
            const s = api.popupComponent().createObject(api.hostOf(context), init)
            s.closed.connect(function () {
                resolve(s.result)
                s.destroy()
            })
            s.open()
        })
    }
}
