#include "app/features/support/data/support_ai_service.h"

#include <nlohmann/json.hpp>

#include <exception>

#include "app/core/clock.h"
#include "app/core/json_depth.h"
#include "app/features/support/data/support_link.h"
#include "app/shared/utils/url_builder.h"

namespace casoru {

using Json = nlohmann::ordered_json;

const QString& SupportAiService::busySentence()
{
    static const QString s = QStringLiteral("Support AI is busy right now — please try again in a moment.");
    return s;
}

const QString& SupportAiService::unreadableSentence()
{
    static const QString s = QStringLiteral("Support returned an answer that could not be read.");
    return s;
}

const QString& SupportAiService::cannotStartSentence()
{
    static const QString s = QStringLiteral("Could not start the support request.");
    return s;
}

const QString& SupportAiService::signInSentence()
{
    static const QString s = QStringLiteral("Please sign in to use support.");
    return s;
}

bool SupportAiService::looksLikeProvidersBusy(const QString& text)
{
    const QString lower = text.toLower();
    return lower.contains(QLatin1String("all providers failed")) ||
        lower.contains(QLatin1String("experiencing high demand")) || lower.contains(QLatin1String("\"code\": 503")) ||
        lower.contains(QLatin1String("\"code\": 429"));
}

namespace {

Json supportParseObject(const QByteArray& body)
{
    const Json doc = parseJsonBounded(body);
    if (doc.is_discarded() || !doc.is_object())
        throw SupportAnswerError("the answer is not a JSON object");
    return doc;
}

// A value "turned to text": texts as they are, numbers and flags written
// out; null and absent give none. Anything else is not a text at all.
std::optional<QString> supportTextOf(const Json& obj, const char* key)
{
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return std::nullopt;
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    if (it->is_number() || it->is_boolean())
        return QString::fromStdString(it->dump());
    throw SupportAnswerError(std::string("\"") + key + "\" is not a text");
}

}  // namespace

QString SupportAiService::errorFrom(const QString& body, int status)
{
    const QString fallback = QStringLiteral("Error %1").arg(status);
    QString text;
    try {
        const Json doc = supportParseObject(body.toUtf8());
        std::optional<QString> found = supportTextOf(doc, "detail");
        if (!found)
            found = supportTextOf(doc, "error");
        text = found.value_or(fallback);
    } catch (const SupportAnswerError&) {
        text = fallback;
    }
    return looksLikeProvidersBusy(text) ? busySentence() : text;
}

QString SupportAiService::userMessageFor(int status, const QString& body)
{
    if (status == 401 || status == 403)
        return QStringLiteral("Support sign-in failed — please sign out and back in. If it keeps happening, our team "
                              "has been notified.");
    if (status == 503 || looksLikeProvidersBusy(body))
        return busySentence();
    if (status == 502 || status == 504)
        return QStringLiteral("Support is temporarily unavailable — please try again shortly.");
    return errorFrom(body, status);
}

std::optional<QString> SupportAiService::readStartAnswer(const QByteArray& body)
{
    const Json doc = supportParseObject(body);
    const auto it = doc.find("job_id");
    if (it == doc.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw SupportAnswerError("\"job_id\" is not a text");
    return QString::fromStdString(it->get<std::string>());
}

SupportPollAnswer SupportAiService::readPollAnswer(const QByteArray& body, const std::optional<QString>& callerId)
{
    const Json doc = supportParseObject(body);
    SupportPollAnswer answer;
    const QString status = supportTextOf(doc, "status").value_or(QString());
    if (status == QLatin1String("done")) {
        answer.state = SupportPollAnswer::State::done;
        std::optional<QString> id;
        std::optional<QString> text;
        const auto reply = doc.find("reply");
        if (reply != doc.end() && !reply->is_null()) {
            if (!reply->is_object())
                throw SupportAnswerError("\"reply\" is not an object");
            id = supportTextOf(*reply, "conversation_id");
            text = supportTextOf(*reply, "text");
        }
        answer.reply.conversationId = id ? *id : callerId.value_or(QString());
        answer.reply.text = text.value_or(QStringLiteral("(no reply)"));
        return answer;
    }
    if (status == QLatin1String("error")) {
        answer.state = SupportPollAnswer::State::error;
        const std::optional<QString> raw = supportTextOf(doc, "error_raw");
        const std::optional<QString> error = supportTextOf(doc, "error");
        const std::optional<QString> kind = supportTextOf(doc, "error_kind");
        const QString rawText = raw ? *raw : error.value_or(QString());
        const bool busy = kind == QStringLiteral("providers_busy") || looksLikeProvidersBusy(rawText);
        answer.errorMessage = busy
            ? busySentence()
            : (error && !error->isEmpty() ? *error : QStringLiteral("The support request failed."));
        return answer;
    }
    return answer;
}

namespace {

const QString kSupportAiTag = QStringLiteral("support_ai");

QString supportEndpoint(const QString& base, const QString& name)
{
    return base + QStringLiteral("/conversation/") + name;
}

// Writes the record of a failed turn and answers the failure the caller throws.
QCoro::Task<SupportAiException> supportReport(QString base, QString endpoint, QString userMessage,
                                              std::optional<int> status, std::optional<QByteArray> body,
                                              std::optional<CapturedError> cause)
{
    QString text = QStringLiteral("Support AI request failed");
    if (status)
        text += QStringLiteral(" (HTTP %1)").arg(*status);
    text += QStringLiteral(" at /") + endpoint;
    co_await support_link::record(kSupportAiTag, text, supportEndpoint(base, endpoint), status, std::move(body),
                                  std::move(cause));
    co_return SupportAiException(userMessage);
}

HttpRequest supportJsonRequest(QByteArray method, QUrl url)
{
    HttpRequest request;
    request.method = std::move(method);
    request.url = std::move(url);
    request.headers.append({QByteArrayLiteral("content-type"), QByteArrayLiteral("application/json")});
    return request;
}

// One exchange; its failure (transport, sign-out, an oversized body) as an
// exception pointer instead of a throw, so the caller can await its record.
struct SupportExchange {
    std::optional<HttpResponse> response;
    std::exception_ptr failure;
};

QCoro::Task<SupportExchange> supportExchange(PinnedHttpClient& http, HttpRequest request, qint64 timeoutMs)
{
    SupportExchange out;
    try {
        out.response =
            co_await support_link::send(http, std::move(request), timeoutMs, SupportAiService::kMaxAnswerBytes);
    } catch (...) {
        out.failure = std::current_exception();
    }
    co_return out;
}

bool supportSignedOut(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const support_link::SignedOut&) {
        return true;
    } catch (...) {
    }
    return false;
}

}  // namespace

QCoro::Task<SupportReply> SupportAiService::ask(std::optional<QString> conversationId, QString message)
{
    if (conversationId && conversationId->isEmpty())
        conversationId.reset();
    const std::optional<QString> base = support_link::base();
    if (!base)
        throw SupportAiException(cannotStartSentence());

    PinnedHttpClient http;
    Json body = Json::object();
    if (conversationId)
        body["conversation_id"] = conversationId->toStdString();
    body["message"] = message.toStdString();
    HttpRequest start =
        supportJsonRequest("POST", UrlBuilder(*base).path(QStringLiteral("/conversation/turn-async")).build());
    start.body = QByteArray::fromStdString(body.dump(-1, ' ', false, Json::error_handler_t::replace));

    const SupportExchange started = co_await supportExchange(http, std::move(start), kStartTimeoutMs);
    if (started.failure) {
        if (supportSignedOut(started.failure))
            throw SupportAiException(signInSentence());
        SupportAiException e = co_await supportReport(*base, QStringLiteral("turn-async"),
                                                      QStringLiteral("Network issue — please try again."), std::nullopt,
                                                      std::nullopt, CapturedError(started.failure));
        throw e;
    }
    const HttpResponse& startAnswer = *started.response;
    if (startAnswer.status != 200) {
        const QString userMessage = userMessageFor(startAnswer.status, QString::fromUtf8(startAnswer.body));
        SupportAiException e = co_await supportReport(*base, QStringLiteral("turn-async"), userMessage,
                                                      startAnswer.status, startAnswer.body, std::nullopt);
        throw e;
    }
    std::optional<QString> jobId;
    std::optional<QString> unreadable;
    try {
        jobId = readStartAnswer(startAnswer.body);
    } catch (const SupportAnswerError& e) {
        unreadable = QString::fromUtf8(e.what());
    }
    if (unreadable) {
        SupportAiException e = co_await supportReport(*base, QStringLiteral("turn-async"), unreadableSentence(), 200,
                                                      startAnswer.body, CapturedError(*unreadable));
        throw e;
    }
    // The job id goes into the path as one segment; one that would name
    // another path ("", ".", "..") is no job at all.
    const QUrl pollUrl =
        UrlBuilder(*base).path(QStringLiteral("/conversation/result")).segment(jobId.value_or(QString())).build();
    if (!jobId || !pollUrl.isValid()) {
        SupportAiException e = co_await supportReport(*base, QStringLiteral("turn-async"), cannotStartSentence(), 200,
                                                      startAnswer.body, std::nullopt);
        throw e;
    }

    for (int poll = 0; poll < kMaxPolls; ++poll) {
        // The wait runs from the previous answer, so a slow poll delays the next.
        co_await Clock::sleep(kPollWaitMs);
        const SupportExchange polled =
            co_await supportExchange(http, supportJsonRequest("GET", pollUrl), kPollTimeoutMs);
        if (polled.failure) {
            if (supportSignedOut(polled.failure))
                throw SupportAiException(signInSentence());
            continue;
        }
        const HttpResponse& pollAnswer = *polled.response;
        if (pollAnswer.status != 200)
            continue;
        SupportPollAnswer answer;
        std::optional<QString> broken;
        try {
            answer = readPollAnswer(pollAnswer.body, conversationId);
        } catch (const SupportAnswerError& e) {
            broken = QString::fromUtf8(e.what());
        }
        if (broken) {
            SupportAiException e = co_await supportReport(*base, QStringLiteral("result"), unreadableSentence(), 200,
                                                          pollAnswer.body, CapturedError(*broken));
            throw e;
        }
        if (answer.state == SupportPollAnswer::State::done)
            co_return answer.reply;
        if (answer.state == SupportPollAnswer::State::error) {
            SupportAiException e = co_await supportReport(*base, QStringLiteral("result"), answer.errorMessage, 200,
                                                          pollAnswer.body, std::nullopt);
            throw e;
        }
    }
    throw SupportAiException(QStringLiteral("Support is still working — please try again in a moment."));
}

}  // namespace casoru
