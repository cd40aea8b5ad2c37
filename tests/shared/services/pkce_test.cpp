/*
 * Checks that PKCE's random text has the right length and alphabet and does not repeat, and that
 * the S256 challenge agrees with the published example.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

#include "app/shared/services/pkce.h"

namespace {
const QRegularExpression kUrlSafe(QStringLiteral("^[A-Za-z0-9_-]+$"));
}

TEST(Pkce, RandomTextHasTheDocumentedLengthsAndAlphabet)
{
    QSet<QString> seen;
    for (int i = 0; i < 50; ++i) {
        const QString state = casoru::pkce::randomUrlSafe(32);
        const QString verifier = casoru::pkce::randomUrlSafe(64);
        // Unpadded base64 needs n * 4 / 3 characters, rounded up: 32 bytes give 43 and 64 give 86.
        // A SHA-256 digest also has 32 bytes, hence the 43 of a challenge.
        EXPECT_EQ(state.size(), 43);
        EXPECT_EQ(verifier.size(), 86);
        EXPECT_TRUE(kUrlSafe.match(state).hasMatch()) << state.toStdString();
        EXPECT_TRUE(kUrlSafe.match(verifier).hasMatch()) << verifier.toStdString();
        seen.insert(state);
    }
    EXPECT_EQ(seen.size(), 50);
}

TEST(Pkce, S256MatchesTheRfc7636Example)
{
    // RFC 7636, appendix B.
    EXPECT_EQ(casoru::pkce::s256Challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    const QString challenge = casoru::pkce::s256Challenge(casoru::pkce::randomUrlSafe(64));
    EXPECT_EQ(challenge.size(), 43);
    EXPECT_TRUE(kUrlSafe.match(challenge).hasMatch());
}
