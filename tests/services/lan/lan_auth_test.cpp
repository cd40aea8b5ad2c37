/*
 * Checks LAN request signing from the canonical text up to replay protection. The plain tests
 * compare canonical(), mac(), sign() and parse() with fixed strings, so a change to the signed
 * text or the header layout shows at once. The fixture tests sign a request and hand the header to
 * verify() with one nonce record and a virtual clock. A header that passes uses up its nonce, so
 * the order of calls within a test matters. The last tests exercise the record and the nonce
 * generator directly.
 */
#include <gtest/gtest.h>

#include <limits>

#include <QRegularExpression>
#include <QSet>

#include "app/services/lan/lan_auth.h"
#include "app/services/lan/lan_nonce_record.h"
#include "tests/support/virtual_clock.h"

namespace casoru {
namespace {

// Reference values computed outside this code base (Python's hmac module).
const QString kKey16 = QStringLiteral("MDEyMzQ1Njc4OWFiY2RlZg==");  // "0123456789abcdef"
const QString kBody = QStringLiteral(R"({"deviceId":"d1","socketId":"2","status":true})");
// Holds only for kBody byte for byte, signed with kKey16 as POST, /status, nonce-1 and 1700000000;
// changing one of these needs a newly computed value.
const QString kMac = QStringLiteral("iUAhiKMEvvOou3KwvjfL+xqsUqemPDKKV9T5oYSFkG0=");

TEST(LanAuthTest, SignsTheCanonicalStringWithTheDecodedKey)
{
    // The arguments run body, method, nonce, path, time, but the text runs method, path, time,
    // nonce, body, with the method in upper case.
    EXPECT_EQ(LanAuth::canonical(kBody, "post", "nonce-1", "/status", 1700000000),
              QStringLiteral("POST\n/status\n1700000000\nnonce-1\n") + kBody);
    // An empty body still leaves the newline after the nonce.
    EXPECT_EQ(LanAuth::canonical({}, "get", "n", "/stream", 5), QStringLiteral("GET\n/stream\n5\nn\n"));
    EXPECT_EQ(LanAuth::mac(kBody, "post", "nonce-1", "/status", kKey16, 1700000000), kMac);
    EXPECT_EQ(LanAuth::sign(kBody, "POST", "nonce-1", "/status", kKey16, "K1", 1700000000),
              QStringLiteral("K1:1700000000:nonce-1:") + kMac);
}

TEST(LanAuthTest, KeyTextIsTrimmedPaddedAndReadInEitherAlphabet)
{
    struct Case {
        QString key;
        // The plain body handed to mac(), not the output of canonical().
        QString canonicalBody;
        QString method;
        QString path;
        QString nonce;
        qint64 ts;
        QString mac;
    };
    const QString longKey = QStringLiteral("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc"
                                           "4OTo7PD0+P0BBQkNERUZHSElKS0xNTk9QUVJTVFVWV1hZWltcXV5fYGFiYw==");
    // The last two keys are one key in two spellings: "+" and "/" become "-" and "_" and the
    // padding goes, yet the MAC stays the same.
    const Case cases[] = {
        {QStringLiteral("MDEyMzQ1Njc4OWFiY2RlZg"), kBody, "POST", "/status", "nonce-1", 1700000000,
         kMac},  // 22 characters
        {QStringLiteral("  MDEyMzQ1Njc4OWFiY2RlZg==\n"), kBody, "POST", "/status", "nonce-1", 1700000000, kMac},
        // Over 64 bytes: hashed first, as HMAC prescribes.
        {longKey, kBody, "POST", "/status", "nonce-1", 1700000000,
         QStringLiteral("rLufJ/GAmTDIE6qglx5oHLSoWW7AfOMi7OCE1qzKSRs=")},
        {QStringLiteral("+//+Pj8AECAwQFBgcICQoA=="),
         {},
         "GET",
         "/stream",
         "n",
         5,
         QStringLiteral("381SmB09zbw8YQjtTxoocOh9tRErdkxE+DGq0nPrQJw=")},
        {QStringLiteral("-__-Pj8AECAwQFBgcICQoA"),
         {},
         "GET",
         "/stream",
         "n",
         5,
         QStringLiteral("381SmB09zbw8YQjtTxoocOh9tRErdkxE+DGq0nPrQJw=")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        EXPECT_EQ(LanAuth::mac(c.canonicalBody, c.method, c.nonce, c.path, c.key, c.ts), c.mac);
    }
    // No key at all signs nothing.
    for (const QString& bad : {QString(), QStringLiteral("   "), QStringLiteral("not base64!"), QStringLiteral("====")})
        EXPECT_TRUE(LanAuth::sign(kBody, "POST", "n", "/status", bad, "K1", 1).isEmpty()) << bad.toStdString();
}

TEST(LanAuthTest, ParseWantsFourNonEmptyFieldsAndANumericTime)
{
    const auto h = LanAuth::parse(QStringLiteral("K1:1700000000:abc:mac="));
    ASSERT_TRUE(h);
    EXPECT_EQ(h->keyId, "K1");
    EXPECT_EQ(h->ts, 1700000000);
    EXPECT_EQ(h->nonce, "abc");
    EXPECT_EQ(h->mac, "mac=");
    // A space, a hex prefix or a fraction spoils the time just as a stray letter does. The MAC's
    // own form is not checked here: "mac=" parsed above.
    for (const char* bad : {"", "K1:1:abc", "K1:1:abc:mac:extra", ":1:abc:mac", "K1::abc:mac", "K1:1::mac",
                            "K1:1:abc:", "K1:12x:abc:mac", "K1: 12:abc:mac", "K1:0x10:abc:mac", "K1:1.5:abc:mac"})
        EXPECT_FALSE(LanAuth::parse(QString::fromLatin1(bad))) << bad;
}

class LanVerifyTest : public ::testing::Test {
protected:
    QString signedAt(qint64 ts, const QString& nonce = QStringLiteral("n-1"))
    {
        return LanAuth::sign(kBody, "POST", nonce, "/status", kKey16, "K1", ts);
    }
    // The defaults describe the request signedAt() signs, so a test changes just the part it wants
    // refused.
    bool verify(const QString& header, const QString& body = kBody, const QString& path = QStringLiteral("/status"),
                const QString& keyId = QStringLiteral("K1"))
    {
        return LanAuth::verify(body, header, "POST", path, kKey16, keyId, record);
    }
    casoru::testing::VirtualClock clock{QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC)};
    LanNonceRecord record;
};

TEST_F(LanVerifyTest, AcceptsThirtySecondsEitherWayAndNoMore)
{
    // Both ends of the window count as inside. Each call has its own nonce, so a refusal here
    // comes from the time and not from a replay.
    EXPECT_TRUE(verify(signedAt(1700000000 - 30, "a")));
    EXPECT_TRUE(verify(signedAt(1700000000 + 30, "b")));
    EXPECT_FALSE(verify(signedAt(1700000000 - 31, "c")));
    EXPECT_FALSE(verify(signedAt(1700000000 + 31, "d")));
}

// With the clock at 1700000000, subtracting the minimum exceeds qint64, while subtracting the
// maximum gives a huge negative number; both must be refused.
TEST_F(LanVerifyTest, RefusesTimesAtEitherEndOfTheRange)
{
    // Times so far off that "now minus the time" does not fit 64 bits.
    for (const qint64 ts : {std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()})
        EXPECT_FALSE(verify(signedAt(ts))) << ts;
}

TEST_F(LanVerifyTest, RefusesWhatWasNotSignedAsSent)
{
    const QString header = signedAt(1700000000);
    EXPECT_FALSE(verify(header, kBody + " "));                                             // another body
    EXPECT_FALSE(verify(header, kBody, QStringLiteral("/socket")));                        // another path
    EXPECT_FALSE(verify(header, kBody, QStringLiteral("/status"), QStringLiteral("K2")));  // another key id
    QString flipped = header;
    // The header ends in the MAC's "=" padding, so the character before it is the last that
    // carries data. Choosing between A and B makes sure it really changes.
    flipped[flipped.size() - 2] = flipped[flipped.size() - 2] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    EXPECT_FALSE(verify(flipped));
    EXPECT_FALSE(verify(header.left(header.size() - 1)));  // a shorter MAC
    // None of those used up the nonce: the real request still passes, once.
    EXPECT_TRUE(verify(header));
    EXPECT_FALSE(verify(header));
}

TEST_F(LanVerifyTest, JunkCannotFlushAReplayOutOfTheRecord)
{
    const QString captured = signedAt(1700000000, QStringLiteral("captured"));
    ASSERT_TRUE(verify(captured));
    for (int i = 0; i < 600; ++i) {
        // Key id and time are valid and each nonce is new, but kMac was made for nonce-1, so only
        // the MAC check can refuse these.
        const QString junk = QStringLiteral("K1:1700000000:junk-%1:%2").arg(i).arg(kMac);
        EXPECT_FALSE(verify(junk));
    }
    // A nonce is recorded only once its MAC has matched; otherwise the 600 junk headers would have
    // taken up room here.
    EXPECT_EQ(record.size(), 1);
    EXPECT_FALSE(verify(captured));
    // At 20 s the captured header is still inside its 30 s window, so it is the record that
    // refuses it.
    clock.advance(20000);
    EXPECT_FALSE(verify(captured));
}

TEST_F(LanVerifyTest, EntriesLeaveTheRecordOnlyWithTheirWindow)
{
    ASSERT_TRUE(verify(signedAt(1700000000 - 10, "old")));
    ASSERT_TRUE(verify(signedAt(1700000000, "new")));
    clock.advance(30000);  // "old" is past its window, "new" is at its edge
    EXPECT_TRUE(verify(signedAt(1700000030, "later")));
    // "old" is now 40 s away and gone; "new", at exactly 30 s, stays beside "later". Dropping it
    // at the edge would let the replay below through, as its time is still accepted.
    EXPECT_EQ(record.size(), 2);
    EXPECT_FALSE(verify(signedAt(1700000000, "new")));
}

TEST(LanNonceRecordTest, AFullRecordRefusesRatherThanForgets)
{
    casoru::testing::VirtualClock clock{QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC)};
    LanNonceRecord record;
    for (int i = 0; i < LanNonceRecord::kMaxEntries; ++i)
        ASSERT_TRUE(record.consume("K1", QString::number(i), 1700000000));
    EXPECT_FALSE(record.consume("K1", "one more", 1700000000));
    // "0" was the first entry: had the record made room by dropping its oldest, this replay would
    // pass.
    EXPECT_FALSE(record.consume("K1", "0", 1700000000));
    clock.advance(31000);
    EXPECT_TRUE(record.consume("K1", "one more", 1700000031));
    EXPECT_EQ(record.size(), 1);
    // The key id is part of the entry.
    EXPECT_TRUE(record.consume("K2", "one more", 1700000031));
}

TEST(LanAuthNonceTest, NoncesAreTwelveUrlSafeCharactersAndDiffer)
{
    // The alphabet has no colon, which separates the header's fields; a nonce holding one would
    // make parse() see five fields.
    const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9_-]{12}$"));
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString n = LanAuth::newNonce();
        EXPECT_TRUE(shape.match(n).hasMatch()) << n.toStdString();
        seen.insert(n);
    }
    EXPECT_EQ(seen.size(), 200);
}

}  // namespace
}  // namespace casoru
