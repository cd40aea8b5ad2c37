#pragma once
// Chooses, from a message text alone, the font and the writing direction it
// is shown in: Arabic-script text (Persian among it) takes the Persian-script
// font, and Arabic-script or Hebrew text runs right to left. One matching
// character anywhere decides for the whole text.

#include <QFont>
#include <QObject>
#include <QString>
#include <QStringView>
#include <QtQml/qqmlregistration.h>

#include "app/design_system/casoru_theme.h"

namespace casoru {

class CasoruScriptText {
public:
    CasoruScriptText() = delete;

    static inline const QString kPersianFont = QStringLiteral("YekanBakh");

    // Arabic, Arabic Supplement or Arabic Extended-A.
    static bool usesPersianScript(QStringView text);
    // Hebrew or any of the Arabic blocks above.
    static bool usesRtlScript(QStringView text);
    static CasoruTextStyle styleFor(QStringView text, const CasoruTextStyle& style);
    static QFont styleFor(QStringView text, const QFont& font);
    static Qt::LayoutDirection directionFor(QStringView text);
};

// QML face of the rules (singleton CasoruScriptText in module Casoru).
class CasoruScriptTextQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(CasoruScriptText)
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE bool usesPersianScript(const QString& text) const { return CasoruScriptText::usesPersianScript(text); }
    Q_INVOKABLE bool usesRtlScript(const QString& text) const { return CasoruScriptText::usesRtlScript(text); }
    // The family to show `text` in, given the style's own family.
    Q_INVOKABLE QString familyFor(const QString& text, const QString& family) const
    {
        return CasoruScriptText::usesPersianScript(text) ? CasoruScriptText::kPersianFont : family;
    }
    // Qt.RightToLeft or Qt.LeftToRight.
    Q_INVOKABLE int directionFor(const QString& text) const { return CasoruScriptText::directionFor(text); }
    // Text.AlignRight for right-to-left text, Text.AlignLeft otherwise.
    Q_INVOKABLE int alignmentFor(const QString& text) const
    {
        return CasoruScriptText::usesRtlScript(text) ? Qt::AlignRight : Qt::AlignLeft;
    }
};

}  // namespace casoru
