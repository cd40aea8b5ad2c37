// A sent file name as the bubble and the opening question show it: the
// controls that reorder text are shown as marks, and the ending named is the
// one the file really has, whatever the name looks like when drawn.
#include "app/features/messages/domain/attachment_open_rule.h"

#include <gtest/gtest.h>

using namespace casoru::messages;

namespace {

struct NameCase {
    const char* label;
    const char16_t* sent;
    const char16_t* shown;
    const char* extension;
};

class SentFileNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(SentFileNames, ShowTheirReorderingMarksAndTheirRealEnding)
{
    const NameCase& c = GetParam();
    const QString sent = QString::fromUtf16(c.sent);
    EXPECT_EQ(visibleFileName(sent), QString::fromUtf16(c.shown));
    EXPECT_EQ(realExtension(sent), QString::fromLatin1(c.extension));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SentFileNames,
    ::testing::Values(NameCase{"Plain", u"menu.pdf", u"menu.pdf", "pdf"},
                      NameCase{"RightToLeftOverride", u"invoice\u202Efdp.exe", u"invoice[U+202E]fdp.exe", "exe"},
                      NameCase{"EveryControl", u"a\u202A\u202B\u202C\u202D\u2066\u2067\u2068\u2069.txt",
                               u"a[U+202A][U+202B][U+202C][U+202D][U+2066][U+2067][U+2068][U+2069].txt", "txt"},
                      NameCase{"IsolateBeforeTheDot", u"photo\u2067gpj.\u2069sh", u"photo[U+2067]gpj.[U+2069]sh", "sh"},
                      NameCase{"ArabicLettersStay", u"\u062A\u0642\u0631\u064A\u0631.docx",
                               u"\u062A\u0642\u0631\u064A\u0631.docx", "docx"},
                      NameCase{"NoEnding", u"README", u"README", ""}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(SentFileNames, AnOverrideDoesNotHideARunnableEnding)
{
    EXPECT_TRUE(nameLooksRunnable(QString::fromUtf16(u"invoice\u202Efdp.exe")));
}

}  // namespace
