/*
 * Scans text for script ranges and from that picks a font family and a layout direction. One
 * matching character anywhere decides for the whole text, so a Latin sentence holding a single
 * U+0633 counts as right-to-left.
 */
#include "app/design_system/casoru_script_text.h"

#include <QQmlEngine>

namespace casoru {
namespace {

// All four blocks lie in the Basic Multilingual Plane, so single UTF-16 code
// units are tested.
bool isArabicScript(char16_t u)
{
    return (u >= 0x0600 && u <= 0x06FF) || (u >= 0x0750 && u <= 0x077F) || (u >= 0x08A0 && u <= 0x08FF);
}

bool isHebrew(char16_t u)
{
    return u >= 0x0590 && u <= 0x05FF;
}

}  // namespace

bool CasoruScriptText::usesPersianScript(QStringView text)
{
    for (QChar ch : text) {
        if (isArabicScript(ch.unicode()))
            return true;
    }
    return false;
}

bool CasoruScriptText::usesRtlScript(QStringView text)
{
    for (QChar ch : text) {
        // Hebrew counts for direction only; the font choice tests the Arabic ranges alone, so
        // Hebrew text keeps its font.
        if (isArabicScript(ch.unicode()) || isHebrew(ch.unicode()))
            return true;
    }
    return false;
}

CasoruTextStyle CasoruScriptText::styleFor(QStringView text, const CasoruTextStyle& style)
{
    if (!usesPersianScript(text))
        return style;
    CasoruTextStyle copy = style;
    copy.family = kPersianFont;
    return copy;
}

QFont CasoruScriptText::styleFor(QStringView text, const QFont& font)
{
    if (!usesPersianScript(text))
        return font;
    QFont copy = font;
    // Replaces the whole family list on a copy; size, weight and the other attributes carry over.
    copy.setFamilies({kPersianFont});
    return copy;
}

Qt::LayoutDirection CasoruScriptText::directionFor(QStringView text)
{
    return usesRtlScript(text) ? Qt::RightToLeft : Qt::LeftToRight;
}

}  // namespace casoru
