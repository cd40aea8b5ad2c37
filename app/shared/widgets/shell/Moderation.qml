pragma Singleton
import QtQuick
import Casoru.Widgets
// The shell's shared sheets, each answering a promise of yes/no:
//   Moderation.confirmBlockUser(context, displayName, userId)
//   Moderation.showReportSheet(context, reportedText, targetType, targetId)  // targetId optional
//   Moderation.showPhoneVerifySheet(context, phone)
// `context` is the calling screen's item; notices are shown only while it exists.
QtObject {
    id: api
    // The sheets are made by file name on first use: every importer of the
    // module loads this singleton first, before the sheets can be loaded.
    property Component blockDialog: null
    readonly property Component blockState: Component { BlockUserState { } }
    property Component reportSheet: null
    property Component phoneSheet: null
    // The sheet or dialog open now (tests).
    property var current: null

    function sheet(file) {
        const c = Qt.createComponent(file)
        if (c.status !== Component.Ready)
            console.warn("Moderation: " + c.errorString())
        return c
    }

    function hostOf(item) {
        let top = item
        while (top && top.parent)
            top = top.parent
        return top
    }

    function confirmBlockUser(context, displayName, userId) {
        return new Promise(function (resolve) {
            const host = api.hostOf(context)
            const st = api.blockState.createObject(host, {
                displayName: displayName || "", userId: userId || "", context: context
            })
            if (!api.blockDialog)
                api.blockDialog = api.sheet("BlockUserDialog.qml")
            const d = api.blockDialog.createObject(host, { blockState: st })
            api.current = d
            d.closed.connect(function () {
                const yes = d.answer === true
                api.current = null
                d.destroy()
                if (!yes) {
                    st.destroy()
                    resolve(false)
                    return
                }
                st.finished.connect(function (ok) {
                    st.destroy()
                    resolve(ok)
                })
                st.block()
            })
            d.open()
        })
    }

    function showReportSheet(context, reportedText, targetType, targetId) {
        return new Promise(function (resolve) {
            if (!api.reportSheet)
                api.reportSheet = api.sheet("ReportSheet.qml")
            const s = api.reportSheet.createObject(api.hostOf(context))
            s.reportState.reportedText = reportedText || ""
            s.reportState.targetType = targetType || ""
            s.reportState.targetId = (targetId === undefined || targetId === null) ? undefined : String(targetId)
            s.reportState.context = context
            api.current = s
            s.closed.connect(function () {
                const yes = s.answer === true
                api.current = null
                s.reportState.sheetClosed(yes)
                s.destroy()
                resolve(yes)
            })
            s.open()
        })
    }

    function showPhoneVerifySheet(context, phone) {
        return new Promise(function (resolve) {
            if (!api.phoneSheet)
                api.phoneSheet = api.sheet("PhoneVerifySheet.qml")
            const s = api.phoneSheet.createObject(api.hostOf(context), { phone: phone || "" })
            api.current = s
            s.closed.connect(function () {
                const yes = s.answer === true
                api.current = null
                s.destroy()
                resolve(yes)
            })
            s.open()
        })
    }
}
