/*
 * Turns a posted crash envelope into three JSON values and keeps the well-formed ones that reach a
 * POST route on the fake backend. The route's handler shares the envelope list and the malformed
 * count with this object through shared pointers, but it holds its own copies of the status and
 * the hang flag. That is why setStatus and setHang install the route again, and why what was
 * gathered before such a change is kept.
 */
#include "tests/support/fake_crash_ingest.h"

namespace casoru::testing {

std::optional<CrashEnvelope> parseCrashEnvelope(const QByteArray& body)
{
    const qsizetype first = body.indexOf('\n');
    if (first < 0)
        return std::nullopt;
    const qsizetype second = body.indexOf('\n', first + 1);
    if (second < 0)
        return std::nullopt;
    CrashEnvelope e;
    // Parsing runs with exceptions off: bad JSON gives a discarded value, which fails the
    // is_object() test below.
    e.header = Json::parse(body.mid(0, first).toStdString(), nullptr, false);
    e.itemHeader = Json::parse(body.mid(first + 1, second - first - 1).toStdString(), nullptr, false);
    if (!e.header.is_object() || !e.itemHeader.is_object() || e.itemHeader.value("type", "") != "event")
        return std::nullopt;
    // A header without a length gives -1 and is refused. With the second newline at 30 and a
    // length of 10, the payload is bytes 31 to 40, so the body must hold at least 41.
    const qsizetype length = e.itemHeader.value("length", qsizetype(-1));
    if (length < 0 || second + 1 + length > body.size())
        return std::nullopt;
    const QByteArray payload = body.mid(second + 1, length);
    // The payload ends exactly where the length says: a newline or the end follows.
    if (second + 1 + length < body.size() && body.at(second + 1 + length) != '\n')
        return std::nullopt;
    e.event = Json::parse(payload.toStdString(), nullptr, false);
    if (!e.event.is_object())
        return std::nullopt;
    return e;
}

FakeCrashIngest::FakeCrashIngest(FakeBackend& backend, const QString& projectId)
    : backend_(backend), projectId_(projectId)
{
    install();
}

QString FakeCrashIngest::dsn() const
{
    return QStringLiteral("https://%1@localhost:%2/%3")
        .arg(QLatin1String(kPublicKey))
        .arg(backend_.port())
        .arg(projectId_);
}

QList<Json> FakeCrashIngest::events() const
{
    QList<Json> out;
    for (const CrashEnvelope& e : *envelopes_)
        out << e.event;
    return out;
}

void FakeCrashIngest::setStatus(int status)
{
    status_ = status;
    install();
}

void FakeCrashIngest::setHang(bool hang)
{
    hang_ = hang;
    install();
}

void FakeCrashIngest::install()
{
    auto envelopes = envelopes_;
    auto malformed = malformed_;
    const int status = status_;
    const bool hang = hang_;
    backend_.route(QStringLiteral("POST"), envelopePath(),
                   [envelopes, malformed, status, hang](const RecordedRequest& r) {
                       FakeResponse response;
                       // A hanging request returns before parsing, so it counts neither as
                       // received nor as malformed.
                       if (hang) {
                           response.hang = true;
                           return response;
                       }
                       std::optional<CrashEnvelope> e = parseCrashEnvelope(r.body);
                       if (!e) {
                           ++*malformed;
                           return FakeResponse::json(400, {{"detail", "bad envelope"}});
                       }
                       e->authHeader = r.header(QStringLiteral("X-Sentry-Auth"));
                       e->contentType = r.header(QStringLiteral("Content-Type"));
                       // With a status outside 2xx the sender still gets an answer, but the
                       // envelope is not kept, so events() holds accepted ones only.
                       if (status >= 200 && status < 300)
                           envelopes->append(*e);
                       return FakeResponse::json(status, {{"id", e->event.value("event_id", "")}});
                   });
}

}  // namespace casoru::testing
