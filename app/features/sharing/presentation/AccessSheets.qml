pragma Singleton
import QtQuick
import Casoru.Ui

// The access sheets a person's card opens; each promise settles when its
// sheet closes.
//   AccessSheets.showAccessControlsSheet(context, refs, email, userId)
//       refs: [{deviceId, deviceName, level}]
//   AccessSheets.showEmergencyAccessSheet(context, deviceId, deviceName, email, userId)
//   AccessSheets.showTransferOwnershipSheet(context, deviceId, deviceName, email, userId)
//   AccessSheets.showDevicePickSheet(context, title, rows)
//       rows: [{deviceId, deviceName, type}]; settles with the chosen id,
//       or undefined when dismissed
// An e-mail or user id given makes that person the sheet's target.
QtObject {
    id: api
    // Made on first use by their file names, as a singleton of this module
    // that names a type of the same module would close a loading circle.
    property Component controls: null
    property Component emergency: null
    property Component transfer: null
    property Component devicePick: null

    function showAccessControlsSheet(context, refs, email, userId) {
        if (!api.controls)
            api.controls = Qt.createComponent("AccessControlsSheetContent.qml")
        return CasoruBottomSheet.show(context, "Access controls", api.controls,
                                      { refs: refs || [], email: email || "", userId: userId || "" })
    }

    function showEmergencyAccessSheet(context, deviceId, deviceName, email, userId) {
        if (!api.emergency)
            api.emergency = Qt.createComponent("EmergencyAccessSheetContent.qml")
        return CasoruBottomSheet.show(context, "Emergency access", api.emergency,
                                      { deviceId: deviceId || "", deviceName: deviceName || "",
                                        presetEmail: email || "", presetUserId: userId || "" })
    }

    function showTransferOwnershipSheet(context, deviceId, deviceName, email, userId) {
        if (!api.transfer)
            api.transfer = Qt.createComponent("TransferOwnershipSheetContent.qml")
        return CasoruBottomSheet.show(context, "Transfer ownership", api.transfer,
                                      { deviceId: deviceId || "", deviceName: deviceName || "",
                                        presetEmail: email || "", presetUserId: userId || "" })
    }

    function showDevicePickSheet(context, title, rows) {
        if (!api.devicePick)
            api.devicePick = Qt.createComponent("DevicePickSheetContent.qml")
        return CasoruBottomSheet.show(context, title, api.devicePick, { rows: rows || [] })
    }
}
