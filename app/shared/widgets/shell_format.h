#pragma once
// Small rules the shell's controls share: the badge count text and the
// glyph of a Material icon name. Reached from QML as the singleton
// ShellFormat.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace casoru {

class ShellFormat : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // Empty below 1 (no badge), the count below 100, "99+" from 100 upward.
    Q_INVOKABLE static QString badgeLabel(int count);
    // The character that draws a Material icon in the "Material Icons" font.
    // Outlined and rounded variants fall back to the filled shape, the only
    // one the font carries; an unknown name draws nothing.
    Q_INVOKABLE static QString glyph(const QString& iconName);
    static bool knowsIcon(const QString& iconName);
    // The title a page without its own yet shows for a screen name:
    // "WalletTransferScreen" reads "Wallet Transfer", "IRLogsScreen" "IR Logs";
    // the home tab's screen reads "Home".
    Q_INVOKABLE static QString screenTitle(const QString& screen);
};

}  // namespace casoru
