import QtQuick
import Casoru.Ui
import Casoru.Features

// Scheduling the composer's text: a day from today up to a year ahead, then
// a time of day. open() does nothing while no chat is open, the text is
// blank or a message is being edited.
Item {
    id: dialog
    property var screenState: null
    readonly property alias dialogState: ds
    readonly property alias datePicker: days
    readonly property alias timePicker: times

    function open() {
        if (ds.begin())
            days.pick(ds.firstDay, ds.firstDay, ds.lastDay);
    }

    objectName: "ScheduleMessageDialog"
    width: 0
    height: 0

    ScheduleMessageDialogState {
        id: ds
        screenState: dialog.screenState
    }
    CasoruDatePicker {
        id: days
        objectName: "scheduleDatePicker"
        heading: "Schedule message"
        onPicked: function (day) {
            if (ds.pickDay(day))
                times.pick(ds.initialHour, ds.initialMinute);
        }
    }
    CasoruTimePicker {
        id: times
        objectName: "scheduleTimePicker"
        onPicked: function (hour, minute) {
            ds.pickTime(hour, minute);
        }
    }
}
