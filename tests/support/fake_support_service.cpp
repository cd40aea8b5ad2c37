/*
 * Answers the support service's HTTP routes from queues that a test fills, and decodes the form
 * uploads it received. Requests reach one fallback handler, which picks a queue by method and path
 * and lets next() choose the answer; an unknown route gets 404. The queues are read at request
 * time, so a test can change them between requests.
 */
#include "tests/support/fake_support_service.h"

#include <QRegularExpression>

#include "app/platform/app_config.h"

namespace casoru::testing {

FakeSupportService::FakeSupportService()
{
    backend_.setFallback([this](const RecordedRequest& r) {
        if (r.method == QLatin1String("POST") && r.path == QLatin1String("/conversation/turn-async"))
            return next(starts);
        if (r.method == QLatin1String("GET") && r.path.startsWith(QLatin1String("/conversation/result/")))
            return next(polls);
        if (r.method == QLatin1String("POST") && r.path == QLatin1String("/voice/turn"))
            return next(voiceTurns);
        if (r.method == QLatin1String("POST") && r.path.startsWith(QLatin1String("/conversation/")) &&
            r.path.endsWith(QLatin1String("/close")))
            return close;
        return FakeResponse::json(404, Json{{"detail", "Not Found"}});
    });
}

void FakeSupportService::useAsSupportBase() const
{
    // Starts from the current configuration so that only the support address changes.
    AppConfig config = appConfig();
    config.supportBaseUrl = baseUrl();
    installAppConfig(config);
}

FakeResponse FakeSupportService::done(const QString& conversationId, const QString& text)
{
    return FakeResponse::json(
        200,
        Json{{"status", "done"},
             {"reply", {{"conversation_id", conversationId.toStdString()}, {"text", text.toStdString()}}}});
}

FakeResponse FakeSupportService::next(std::deque<FakeResponse>& queue)
{
    if (queue.empty())
        return FakeResponse::json(404, Json{{"detail", "Not Found"}});
    FakeResponse answer = queue.front();
    // The last answer is never removed. With running and done queued, the first poll gets running,
    // and the second and later ones get done.
    if (queue.size() > 1)
        queue.pop_front();
    return answer;
}

QList<FakeSupportService::FormPart> FakeSupportService::formParts(const RecordedRequest& request)
{
    QList<FormPart> out;
    static const QRegularExpression boundaryRe(QStringLiteral("boundary=\"?([^\";]+)\"?"));
    const auto m = boundaryRe.match(request.header(QStringLiteral("content-type")));
    if (!m.hasMatch())
        return out;
    const QByteArray delimiter = "--" + m.captured(1).toLatin1();
    const QByteArray& body = request.body;
    qsizetype at = body.indexOf(delimiter);
    while (at >= 0) {
        at += delimiter.size();
        if (body.mid(at, 2) == "--")
            break;
        at += 2;  // CRLF after the delimiter
        const qsizetype headEnd = body.indexOf("\r\n\r\n", at);
        // The CRLF before a delimiter belongs to the delimiter, so searching for both together
        // keeps it out of the data. A part cut off before that point is dropped, and the parts
        // before it are returned.
        const qsizetype nextDelimiter = body.indexOf("\r\n" + delimiter, headEnd);
        if (headEnd < 0 || nextDelimiter < 0)
            break;
        FormPart part;
        for (const QByteArray& line : body.mid(at, headEnd - at).split('\n')) {
            const QString text = QString::fromUtf8(line.trimmed());
            if (text.startsWith(QLatin1String("Content-Disposition"), Qt::CaseInsensitive)) {
                // The leading character class keeps filename= from being taken for name=.
                static const QRegularExpression nameRe(QStringLiteral("[; ]name=\"([^\"]*)\""));
                static const QRegularExpression fileRe(QStringLiteral("filename=\"([^\"]*)\""));
                part.name = nameRe.match(text).captured(1);
                part.fileName = fileRe.match(text).captured(1);
            } else if (text.startsWith(QLatin1String("Content-Type"), Qt::CaseInsensitive)) {
                part.contentType = text.section(QLatin1Char(':'), 1).trimmed();
            }
        }
        // With headEnd at 100 and nextDelimiter at 150, the data starts at 104, past the blank
        // line, and is 46 bytes long.
        part.data = body.mid(headEnd + 4, nextDelimiter - headEnd - 4);
        out << part;
        at = nextDelimiter + 2;
    }
    return out;
}

}  // namespace casoru::testing
