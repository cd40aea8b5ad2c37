.pragma library
// The colour token of a tone or a status, by name.

function toneColor(ko, tone) {
    switch (tone) {
    case "primary": return ko.primary
    case "success": return ko.success
    case "warning": return ko.warning
    case "alert": return ko.danger
    case "info": return ko.info
    default: return ko.textMuted   // neutral
    }
}

function statusColor(ko, status) {
    switch (status) {
    case "live": return ko.danger
    case "connecting": return ko.warning
    default: return ko.online      // online
    }
}
