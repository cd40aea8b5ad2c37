#include <gtest/gtest.h>

#include "app/shared/utils/text_hash.h"

namespace casoru {
namespace {

TEST(TextHash, IsTheSameThirtyBitNumberOnEveryRun)
{
    EXPECT_EQ(textHash(QStringLiteral("abc")), 756227931u);
    EXPECT_EQ(textHash(QString()), 1u);  // 0 never comes out
    EXPECT_EQ(textHash(QStringLiteral("A")), 33620976u);
    // Code units, not bytes or code points: a character outside the basic
    // plane counts as its two surrogates.
    EXPECT_EQ(textHash(QString::fromUtf8("\xc3\xa9\xf0\x9f\x98\x80")), 214628987u);
    for (const QString& text : {QStringLiteral("a long text with spaces"), QString(1000, QChar('z'))})
        EXPECT_LT(textHash(text), 1u << 30);
}

}  // namespace
}  // namespace casoru
