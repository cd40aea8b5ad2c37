/*
 * Checks the rules that decide which failures are worth a crash report. Text is matched against
 * known noise phrases, a thrown error is first turned into a CapturedError with kind, type and
 * text, and a report is dropped when either its kind or its text marks it as noise. The tests go
 * from the plain text rules to the joined text, then to thrown errors and how their kinds are
 * derived.
 */
#include <gtest/gtest.h>

#include "app/observability/crash_report_noise.h"
#include "app/observability/error_kind.h"
#include "app/shared/services/api_response.h"
#include "app/shared/services/transport_error.h"
#include "tests/support/case_name.h"

using namespace casoru;

namespace {

// One row of the table: a text as it might reach the reporter, and whether it must be held back.
struct NoiseCase {
    const char* text;
    bool noise;
};

// GoogleTest finds this by argument lookup and prints the text of a failing case instead of the
// raw bytes of the struct.
void PrintTo(const NoiseCase& c, std::ostream* os)
{
    *os << '"' << c.text << '"';
}

class NoiseTextTest : public ::testing::TestWithParam<NoiseCase> {};

TEST_P(NoiseTextTest, ClassifiesText)
{
    const NoiseCase& c = GetParam();
    EXPECT_EQ(isExpectedNoiseSentryEvent(QString::fromUtf8(c.text)), c.noise) << c.text;
    // Sending is the exact opposite of noise, and the second argument must make no difference to
    // that, so both values are tried.
    EXPECT_EQ(shouldSendSentryEventText(QString::fromUtf8(c.text), true), !c.noise) << c.text;
    EXPECT_EQ(shouldSendSentryEventText(QString::fromUtf8(c.text), false), !c.noise) << c.text;
}

// The rows come partly in near pairs that mark the limits. "401" with "Invalid credentials" is
// sent and so is "Unauthorized" without 401; only both together are noise, in any letter case. An
// empty text is not noise.
INSTANTIATE_TEST_SUITE_P(
    Table, NoiseTextTest,
    ::testing::Values(NoiseCase{"SocketException: Connection failed (OS Error: errno = 111)", true},
                      NoiseCase{"HandshakeException: Handshake error in client", true},
                      NoiseCase{"TimeoutException after 0:00:12", true}, NoiseCase{"Connection reset by peer", true},
                      NoiseCase{"write: Broken pipe", true}, NoiseCase{"Software caused connection abort", true},
                      NoiseCase{"MqttWs2Connection::connect failed", true}, NoiseCase{"Future not completed", true},
                      NoiseCase{"ApiException(401): UNAUTHORIZED", true}, NoiseCase{"401 unAuthorized by server", true},
                      NoiseCase{"ApiException(401): Invalid credentials", false},
                      NoiseCase{"Unauthorized access to room", false}, NoiseCase{"Missing Refresh Token", true},
                      NoiseCase{"MISSING REFRESH TOKEN for user", true},
                      NoiseCase{"Null check operator used on a null value", false},
                      NoiseCase{"ApiException(500): Internal error", false}, NoiseCase{"", false}),
    [](const auto& info) { return casoru::testing::caseName(info.index, info.param.text); });

TEST(CombineSentryEventText, JoinsPresentPartsInOrder)
{
    // The thrown text comes first in the result although it is the second argument: "msg" and
    // "thrown" give "thrown msg", followed by the exception entries.
    EXPECT_EQ(combineSentryEventText(QStringLiteral("msg"), QStringLiteral("thrown"), {QStringLiteral("T v")}),
              QStringLiteral("thrown msg T v"));
    // Absent and empty parts are skipped together with their separator, so "A b" has no blank
    // before or after it.
    EXPECT_EQ(combineSentryEventText(std::nullopt, QString(), {QString(), QStringLiteral("A b"), QString()}),
              QStringLiteral("A b"));
    EXPECT_EQ(combineSentryEventText(QString(), std::nullopt, {}), QString());
    EXPECT_EQ(combineSentryEventText(QStringLiteral("only"), std::nullopt), QStringLiteral("only"));
}

TEST(ShouldCaptureDirectSentryError, DropsConnectionKindsAndNoiseText)
{
    using K = TransportError::Kind;
    // Network failures are noise by kind, whatever their text says.
    EXPECT_FALSE(shouldCaptureDirectSentryError(TransportError(K::transport, QStringLiteral("no route")), QString()));
    EXPECT_FALSE(
        shouldCaptureDirectSentryError(TransportError(K::tls, QStringLiteral("certificate expired")), QString()));
    EXPECT_FALSE(shouldCaptureDirectSentryError(TransportError(K::timeout, QStringLiteral("no answer")), QString()));
    // A server's refusal is classified by its text.
    EXPECT_TRUE(shouldCaptureDirectSentryError(ApiException(500, QStringLiteral("boom")), QString()));
    // Same status, different outcome: 401 with "Unauthorized" is dropped, while 401 with "Invalid
    // code" on the next line is reported.
    EXPECT_FALSE(shouldCaptureDirectSentryError(ApiException(401, QStringLiteral("Unauthorized")), QString()));
    EXPECT_TRUE(shouldCaptureDirectSentryError(ApiException(401, QStringLiteral("Invalid code")), QString()));
    // The stack trace counts as part of the text.
    EXPECT_FALSE(shouldCaptureDirectSentryError(std::runtime_error("read failed"),
                                                QStringLiteral("#0 SocketException in read()")));
    // The counterpart of the case above: the same exception type with no noise phrase in its
    // message or its stack is reported.
    EXPECT_TRUE(shouldCaptureDirectSentryError(std::runtime_error("index out of range"), QStringLiteral("#0 main")));
}

TEST(ErrorKind, EveryFailureBelowHttpIsConnectionNoise)
{
    using E = QNetworkReply::NetworkError;
    // Whatever reply error the network layer turns into a TransportError, the
    // crash reporter sees a connection failure; a time-out likewise.
    for (E e : {E::ConnectionRefusedError, E::RemoteHostClosedError, E::HostNotFoundError, E::TimeoutError,
                E::OperationCanceledError, E::SslHandshakeFailedError, E::TemporaryNetworkFailureError,
                E::NetworkSessionFailedError, E::UnknownNetworkError, E::ProxyConnectionRefusedError,
                E::ProtocolFailure, E::TooManyRedirectsError}) {
        // Each of the 12 errors runs with and without the time-out flag, 24 combinations, since
        // the flag may change the kind but must not turn the failure into a report.
        for (bool timedOut : {false, true}) {
            const CapturedError captured(std::make_exception_ptr(
                TransportError::fromReply(e, QStringLiteral("failure"), QStringLiteral("api.example"), timedOut)));
            EXPECT_TRUE(isConnectionNoiseKind(captured.kind)) << int(e) << timedOut;
            EXPECT_FALSE(shouldCaptureDirectSentryError(captured, QString())) << int(e) << timedOut;
        }
    }
    // Time-outs and TLS failures keep kinds of their own, while offline is folded into transport.
    // An HTTP answer counts as httpStatus, keeps its number (503) and is not connection noise.
    EXPECT_EQ(CapturedError(TransportError(TransportError::Kind::timeout, QString())).kind, ErrorKind::timeout);
    EXPECT_EQ(CapturedError(TransportError(TransportError::Kind::tls, QString())).kind, ErrorKind::tlsHandshake);
    EXPECT_EQ(CapturedError(TransportError(TransportError::Kind::offline, QString())).kind, ErrorKind::transport);
    EXPECT_EQ(CapturedError(ApiException(503, QStringLiteral("down"))).kind, ErrorKind::httpStatus);
    EXPECT_EQ(CapturedError(ApiException(503, QStringLiteral("down"))).httpStatus, 503);
    EXPECT_FALSE(isConnectionNoiseKind(ErrorKind::httpStatus));
    EXPECT_FALSE(isConnectionNoiseKind(ErrorKind::other));
}

TEST(CapturedError, ReadsKindTypeAndTextFromWhatWasThrown)
{
    // The error is handed over as an exception_ptr, so its type has to be recovered from the
    // pointer. The text is the bare message, without the type name in front.
    const CapturedError net(std::make_exception_ptr(
        TransportError(TransportError::Kind::offline, QStringLiteral("SocketException: Connection refused"))));
    EXPECT_EQ(net.kind, ErrorKind::transport);
    EXPECT_EQ(net.type, QStringLiteral("TransportError"));
    EXPECT_EQ(net.text, QStringLiteral("SocketException: Connection refused"));

    const CapturedError plain(std::make_exception_ptr(std::logic_error("bad state")));
    EXPECT_EQ(plain.kind, ErrorKind::other);
    EXPECT_EQ(plain.type, QStringLiteral("std::logic_error"));
    EXPECT_EQ(plain.text, QStringLiteral("bad state"));

    // An int can be thrown but has no what(): the type falls back to "Error", and the text must
    // still say something.
    const CapturedError unknown(std::make_exception_ptr(42));
    EXPECT_EQ(unknown.type, QStringLiteral("Error"));
    EXPECT_FALSE(unknown.text.isEmpty());

    // A plain string can be captured as well; it gets the same fallback type and the kind other,
    // so only its text can make it noise.
    const CapturedError text(QStringLiteral("just text"));
    EXPECT_EQ(text.type, QStringLiteral("Error"));
    EXPECT_EQ(text.kind, ErrorKind::other);
}

}  // namespace
