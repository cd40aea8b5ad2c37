import QtQuick
// The privacy policy, open to signed-out users.
LegalDocumentView {
    property var route
    objectName: "PrivacyScreen"
    document: "privacy"
}
