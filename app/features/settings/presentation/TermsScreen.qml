import QtQuick
// The terms and conditions, open to signed-out users.
LegalDocumentView {
    property var route
    objectName: "TermsScreen"
    document: "terms"
}
