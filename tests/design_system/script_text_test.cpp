// Which font and direction a message text is shown in, from its script.
#include <gtest/gtest.h>

#include "app/design_system/casoru_script_text.h"

using namespace casoru;

// The two flags answer different questions: "persian" decides the font family, "rtl" the
// direction. Hebrew is where they part, as it runs right to left but keeps the base font.
TEST(ScriptText, FontAndDirectionByScript)
{
    struct Case {
        const char16_t* text;
        bool persian;
        bool rtl;
        const char* what;
    };
    // One character in a matching block decides for the whole text, wherever it stands: U+077F is
    // inside and U+0800 outside, and together they count as Persian script. The edge rows pin the
    // first and last code points of blocks, and the presentation forms, Syriac and Thaana are
    // expected to match neither test.
    const Case cases[] = {
        {u"", false, false, "empty"},
        {u"Hello, world! 123 (ok)?", false, false, "Latin, digits, punctuation"},
        {u"\u067E\u06AF", true, true, "Persian letters pe and gaf"},
        {u"\u0633\u0644\u0627\u0645", true, true, "Arabic"},
        {u"\u0750", true, true, "Arabic Supplement"},
        {u"\u08A0", true, true, "Arabic Extended-A"},
        {u"\u08FF\u06FF\u0600", true, true, "block edges"},
        {u"\u05E9\u05DC\u05D5\u05DD", false, true, "Hebrew"},
        {u"\u0590\u05FF", false, true, "Hebrew block edges"},
        {u"\uFB50\uFDFF", false, false, "Arabic presentation forms A"},
        {u"\uFE70\uFEFF", false, false, "Arabic presentation forms B"},
        {u"\u0710\u0712", false, false, "Syriac"},
        {u"\u0780\u0781", false, false, "Thaana"},
        {u"\u077F\u0800", true, true, "just inside and just outside"},
        {u"\u0800\u089F\u0900", false, false, "between the Arabic blocks"},
        {u"Meet me at the \u06A9\u0627\u0641\u0647 tonight", true, true, "one Persian word in English"},
        {u"Shalom \u05E9\u05DC\u05D5\u05DD friend", false, true, "one Hebrew word in English"},
    };
    CasoruTextStyle base;
    base.family = QStringLiteral("Inter");
    base.size = 15;
    base.weight = 600;
    for (const Case& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        // Names the row in a failure message, since the texts themselves are hard to tell apart in
        // a log.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CasoruScriptText::usesPersianScript(text), c.persian);
        EXPECT_EQ(CasoruScriptText::usesRtlScript(text), c.rtl);
        EXPECT_EQ(CasoruScriptText::directionFor(text), c.rtl ? Qt::RightToLeft : Qt::LeftToRight);
        const CasoruTextStyle styled = CasoruScriptText::styleFor(text, base);
        EXPECT_EQ(styled.family, c.persian ? QStringLiteral("YekanBakh") : QStringLiteral("Inter"));
        // Only the family changes.
        EXPECT_EQ(styled.size, base.size);
        EXPECT_EQ(styled.weight, base.weight);
        // The overload for QFont must choose the same family as the one for text styles. Reading
        // the first family with value(0) gives an empty string for an empty list, so that case
        // fails the comparison without a crash.
        QFont font(QStringLiteral("Inter"), 13);
        EXPECT_EQ(CasoruScriptText::styleFor(text, font).families().value(0),
                  c.persian ? QStringLiteral("YekanBakh") : QStringLiteral("Inter"));
        // The point size given to the font above must survive the change of family.
        EXPECT_EQ(CasoruScriptText::styleFor(text, font).pointSize(), 13);
    }
}
