/*
 * Carries chat jobs from the hub to whatever can answer them and sends the outcome back. install()
 * hooks onRunRequest and onCancel into the session; a request then branches to speech, a
 * command-line agent or a local engine, the engine answering either whole or as a stream.
 * executeChatJson follows the same chat path but returns its result instead of sending it.
 * Cancelling rests on one shared map from correlation id to stop function, which addCancel fills
 * and removeCancel or onCancel empties. Members can disappear during a wait, so coroutines here
 * keep a QPointer to the object and test it before going on.
 */
#include "app/features/ai_host/data/host_chat_jobs.h"

#include <chrono>
#include <exception>
#include <memory>
#include <utility>

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/core/spawn.h"
#include "app/features/ai_host/data/ai_host_session.h"
#include "app/features/ai_host/data/engine_stream_wake.h"
#include "app/features/ai_host/data/host_chat_readers.h"
#include "app/features/ai_host/data/host_error_codes.h"
#include "app/observability/app_errors.h"
#include "app/observability/stack_trace.h"
#include "app/shared/services/pinned_http_client.h"

namespace casoru {
namespace {

using ChatJson = HostChatJobs::Json;

QByteArray chatJobsBodyBytes(const ChatJson& body)
{
    // Text the asking device sent may hold broken UTF-8; the engine gets it
    // mended rather than the turn failing on it.
    return QByteArray::fromStdString(body.dump(-1, ' ', false, ChatJson::error_handler_t::replace));
}

// A numeric name is accepted as its digits, 7 becoming "7". Any other type reads as empty, which
// makes prepareEngineRequest choose a model.
QString chatJobsModelText(const ChatJson& body)
{
    const auto it = body.find("model");
    if (it == body.end())
        return {};
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    if (it->is_number())
        return QString::fromStdString(it->dump());
    return {};
}

// A failure of the stream that ends the turn with its own text.
struct EngineStreamFailure {
    QString text;
};

}  // namespace

QString HostChatJobs::stallText()
{
    // The 60 s are written out and do not follow kStreamIdleLimitMs, the limit runEngineStream
    // passes along with this text; change the two together.
    return QStringLiteral("Streamed answer stalled (no data for 60 s).");
}

HostChatJobs::HostChatJobs(AiHostSession& session, HostDiscovery& discovery, QObject* parent)
    : QObject(parent), session_(&session), discovery_(discovery)
{}

HostChatJobs::~HostChatJobs() = default;

void HostChatJobs::install()
{
    if (!session_)
        return;
    // The session holds the handlers and may call them after this object is gone, so they capture
    // a guarded pointer rather than this.
    QPointer<HostChatJobs> self(this);
    session_->setJobHandler(QStringLiteral("RunRequest"), [self](const Json& arguments) {
        if (!self)
            return;
        // The handler itself returns at once; the job goes on by itself with its own copy of the
        // arguments, since the reference is only good during the call.
        spawnGuarded(
            [self, arguments]() -> QCoro::Task<> {
                if (self)
                    co_await self->onRunRequest(arguments);
            },
            QStringLiteral("ai_host.run"));
    });
    session_->setJobHandler(QStringLiteral("CancelChat"), [self](const Json& arguments) {
        // Runs directly, without a coroutine, so the stop function has been called by the time the
        // handler returns.
        if (self)
            self->onCancel(arguments);
    });
}

bool HostChatJobs::isCliAgent(const QString& backend)
{
    return backend == QLatin1String("claude-cli") || backend == QLatin1String("codex-cli");
}

// Answers false when there is no session or connection. A failure of the sending itself is thrown
// to the caller, which decides whether it ends the job.
QCoro::Task<bool> HostChatJobs::send(QString method, QString correlationId, QString text)
{
    // A local copy, so that nothing after the wait depends on this object.
    QPointer<AiHostSession> session = session_;
    if (!session)
        co_return false;
    // The arguments are positional: the correlation id first, then the text.
    Json arguments = Json::array();
    arguments.push_back(correlationId.toStdString());
    arguments.push_back(text.toStdString());
    // Hosting stopped meanwhile: the answer has nobody to go to.
    if (!session->hasConnection())
        co_return false;
    co_await session->send(method, std::move(arguments));
    co_return true;
}

QCoro::Task<> HostChatJobs::sendError(QString correlationId, QString text)
{
    // The last word of a job: when even it cannot go out, nobody is left to tell.
    try {
        co_await send(QStringLiteral("ChatError"), correlationId, text);
    } catch (...) {
        debugPrint(QStringLiteral("[AiHost] ChatError for ") + correlationId + QStringLiteral(" not sent: ") +
                   describeException(std::current_exception()));
    }
}

QCoro::Task<> HostChatJobs::onRunRequest(Json arguments)
{
    std::optional<RunRequest> read = readRunRequest(arguments);
    // An unreadable request is dropped without an answer.
    if (!read)
        co_return;
    RunRequest r = std::move(*read);
    if (r.kind == QLatin1String("stt")) {
        co_await onSttRequest(r.correlationId, r.request);
        co_return;
    }
    if (r.kind == QLatin1String("tts")) {
        co_await onTtsRequest(r.correlationId, r.backend, r.request);
        co_return;
    }
    // Any other kind, including an unknown one, is treated as a chat turn.
    co_await runChatTurn(std::move(r));
}

QCoro::Task<> HostChatJobs::runChatTurn(RunRequest r)
{
    QPointer<HostChatJobs> self(this);
    Json grounded = r.request;
    if (grounding_) {
        // Copied before the wait: the callable has to stay alive while its coroutine runs, even if
        // the member is replaced or destroyed.
        const Grounding grounding = grounding_;
        grounded = co_await grounding(r.request);
        if (!self)
            co_return;
    }
    // Agents are handled ahead of the engine lookup and get the grounded request without any model
    // being filled in.
    if (isCliAgent(r.backend)) {
        co_await runCliAgent(r.correlationId, r.backend, std::move(grounded));
        co_return;
    }
    const std::optional<LocalEngine> engine = HostDiscovery::engine(r.backend);
    if (!engine) {
        co_await sendError(r.correlationId, HostErrorCodes::backendUnavailable(r.backend));
        co_return;
    }
    std::optional<Json> body = co_await prepareEngineRequest(r.backend, std::move(grounded), r.keepLoaded);
    // Comes before the test of body, because prepareEngineRequest also returns nothing when this
    // object has gone, and that is not a missing model.
    if (!self)
        co_return;
    if (!body) {
        co_await sendError(r.correlationId, QString::fromLatin1(HostErrorCodes::kNoModelInstalled));
        co_return;
    }
    if (r.stream) {
        co_await runEngineStream(r.correlationId, *engine, std::move(*body));
        co_return;
    }
    co_await runEngineTurn(r.correlationId, r.backend, *engine, std::move(*body));
}

QCoro::Task<std::optional<HostChatJobs::Json>> HostChatJobs::prepareEngineRequest(QString backend, Json request,
                                                                                  bool keepLoaded)
{
    QPointer<HostChatJobs> self(this);
    // Anything but an object is replaced by an empty one, so the assignments by key below cannot
    // throw.
    Json body = request.is_object() ? std::move(request) : Json::object();
    QString model = chatJobsModelText(body);
    if (model.isEmpty()) {
        const std::optional<LocalEngine> engine = HostDiscovery::engine(backend);
        if (!engine)
            co_return std::nullopt;
        const std::optional<QStringList> listed = co_await discovery_.probe(backend, engine->probeUrl);
        // No answer from the engine, an empty list and a blank first name all end as "no model".
        // Otherwise the first entry is used: a list of "a", "b" gives "a".
        if (!self || !listed || listed->isEmpty() || listed->first().isEmpty())
            co_return std::nullopt;
        model = listed->first();
        body["model"] = model.toStdString();
    }
    if (backend == QLatin1String("ollama")) {
        // Ollama reads a negative keep_alive as "keep loaded without limit". It is set when the
        // request asks for it or when this model is the one to be kept; otherwise the field stays
        // as the request had it.
        const std::optional<QString> kept = keptModel_ ? keptModel_(backend) : std::nullopt;
        if (keepLoaded || (kept && *kept == model))
            body["keep_alive"] = -1;
    }
    co_return body;
}

QCoro::Task<> HostChatJobs::runEngineTurn(QString correlationId, QString backend, LocalEngine engine, Json body)
{
    QPointer<HostChatJobs> self(this);
    // A client of its own per turn: turns run side by side, never queued
    // behind the network layer's few connections per engine.
    auto http = std::make_unique<PinnedHttpClient>();
    HttpRequest request;
    request.method = "POST";
    request.url = engine.chatUrl;
    request.headers.append({QByteArray("Content-Type"), QByteArray("application/json")});
    request.body = chatJobsBodyBytes(body);
    HttpSendOptions options;
    options.timeout = std::chrono::milliseconds(kAnswerLimitMs);
    options.maxBodyBytes = kMaxAnswerBytes;
    std::optional<HttpResponse> response;
    // Both try blocks below store their exception here, because co_await cannot be used inside a
    // catch block and the error message has to be awaited.
    std::exception_ptr failure;
    QString stack;
    try {
        response = co_await http->send(request, options);
    } catch (...) {
        failure = std::current_exception();
        stack = currentStackTrace();
    }
    if (!self)
        co_return;
    // The engine did answer, only not with 200. This path reports and returns on its own, so the
    // common failure path at the end does not report it again.
    if (response && response->status != 200) {
        AppErrors::report(CapturedError(QStringLiteral("AI host engine ") + QString::number(response->status)),
                          QStringLiteral("ai_host.run"),
                          Json{{"backend", backend.toStdString()}, {"status", response->status}});
        co_await sendError(correlationId, HostErrorCodes::engineStatus(response->status));
        co_return;
    }
    if (response) {
        try {
            // The engine's body goes on as it came, without being parsed.
            co_await send(QStringLiteral("ChatComplete"), correlationId, QString::fromUtf8(response->body));
        } catch (...) {
            failure = std::current_exception();
            stack = currentStackTrace();
        }
    }
    // failure is set only by a throw from the request or from sending the answer; a clean turn
    // ends here.
    if (!failure || !self)
        co_return;
    AppErrors::report(CapturedError(failure), QStringLiteral("ai_host.run"), Json{{"backend", backend.toStdString()}},
                      ReportLevel::error, stack);
    co_await sendError(correlationId, describeException(failure));
}

QCoro::Task<> HostChatJobs::runEngineStream(QString correlationId, LocalEngine engine, Json body)
{
    QPointer<HostChatJobs> self(this);
    // Overwrites whatever the request said, since the loop below reads the answer line by line.
    body["stream"] = true;
    EngineLineStream stream(engine.chatUrl, chatJobsBodyBytes(body));
    // The wait for the status has its own limit, separate from the limit on silence between lines
    // set further down.
    const std::optional<int> status = co_await stream.head(kStreamHeadLimitMs);
    if (!self)
        co_return;
    if (status && *status != 200) {
        co_await sendError(correlationId, HostErrorCodes::engineStatus(*status));
        co_return;
    }

    QString answer;
    // Without a status the reading is skipped, and the failure the stream recorded by now is what
    // gets sent.
    std::optional<QString> failure = stream.failure();
    if (status) {
        stream.limitSilence(kStreamIdleLimitMs, stallText());
        int dropped = 0;
        for (;;) {
            const std::optional<QByteArray> line = co_await stream.nextLine();
            if (!self)
                co_return;
            // droppedLines() is a running total, so it is compared with the last value seen: a
            // jump from 0 to 2 prints one message, and later lines stay quiet until it grows
            // again.
            if (stream.droppedLines() > dropped) {
                dropped = stream.droppedLines();
                debugPrint(QStringLiteral("[AiHost] dropped a streamed line longer than 1 MiB for ") + correlationId);
            }
            // No line means the stream is over. Whether it broke or simply closed is told by
            // failure(); a close without a done event still completes the answer.
            if (!line) {
                failure = stream.failure();
                break;
            }
            const SseEvent event = readSseLine(*line);
            if (event.kind == SseEvent::Kind::done)
                break;
            // Lines that carry no text are passed over.
            if (event.kind != SseEvent::Kind::piece)
                continue;
            answer += event.piece;
            // A piece that does not reach the hub still belongs to the
            // whole answer that follows.
            try {
                co_await send(QStringLiteral("ResultChunk"), correlationId, event.piece);
            } catch (...) {
                debugPrint(QStringLiteral("[AiHost] ResultChunk for ") + correlationId + QStringLiteral(" not sent: ") +
                           describeException(std::current_exception()));
            }
            if (!self)
                co_return;
        }
    }
    // Pieces already sent stay sent, but the partial answer is not followed by a ChatComplete.
    if (failure) {
        co_await sendError(correlationId, *failure);
        co_return;
    }
    try {
        // Carries the whole text again, so the receiver does not depend on having had every piece.
        co_await send(QStringLiteral("ChatComplete"), correlationId, QString::fromStdString(completionAnswer(answer)));
    } catch (...) {
        failure = describeException(std::current_exception());
    }
    if (failure && self)
        co_await sendError(correlationId, *failure);
}

QCoro::Task<ChatJsonResult> HostChatJobs::executeChatJson(QString backend, Json request)
{
    QPointer<HostChatJobs> self(this);
    Json grounded = request;
    if (grounding_) {
        const Grounding grounding = grounding_;
        grounded = co_await grounding(std::move(request));
        // The result still needs an error to return, unlike the hub path, which can just stop.
        if (!self)
            co_return ChatJsonResult{QStringLiteral("cancelled"), std::nullopt};
    }
    if (isCliAgent(backend)) {
        ChatJsonResult agent = co_await runCliAgentJson(backend, std::move(grounded));
        co_return agent;
    }
    const std::optional<LocalEngine> engine = HostDiscovery::engine(backend);
    if (!engine)
        co_return ChatJsonResult{HostErrorCodes::backendUnavailable(backend), std::nullopt};
    // false means the caller cannot ask for the model to stay loaded here; a kept model that
    // matches is still honoured.
    std::optional<Json> body = co_await prepareEngineRequest(backend, std::move(grounded), false);
    if (!body)
        co_return ChatJsonResult{QString::fromLatin1(HostErrorCodes::kNoModelInstalled), std::nullopt};
    auto http = std::make_unique<PinnedHttpClient>();
    HttpRequest post;
    post.method = "POST";
    post.url = engine->chatUrl;
    post.headers.append({QByteArray("Content-Type"), QByteArray("application/json")});
    post.body = chatJobsBodyBytes(*body);
    HttpSendOptions options;
    options.timeout = std::chrono::milliseconds(kAnswerLimitMs);
    options.maxBodyBytes = kMaxAnswerBytes;
    ChatJsonResult result;
    try {
        const HttpResponse response = co_await http->send(post, options);
        // Fills either json or error, and a throw fills error. Unlike runEngineTurn, nothing is
        // reported to AppErrors.
        if (response.status == 200)
            result.json = QString::fromUtf8(response.body);
        else
            result.error = HostErrorCodes::engineStatus(response.status);
    } catch (...) {
        result.error = describeException(std::current_exception());
    }
    co_return result;
}

void HostChatJobs::onCancel(const Json& arguments)
{
    if (!arguments.is_array() || arguments.empty())
        return;
    const Json& first = arguments[0];
    // An id that is not a string is looked up by its JSON text, 42 as "42".
    const QString id = QString::fromStdString(first.is_string() ? first.get<std::string>() : first.dump());
    const auto it = cancels_.find(id);
    if (it == cancels_.end())
        return;
    // Taken out and erased before the call, so that a stop function which itself changes cancels_
    // cannot invalidate the iterator or run twice.
    std::function<void()> stop = std::move(it->second.stop);
    cancels_.erase(it);
    if (stop)
        stop();
}

quint64 HostChatJobs::addCancel(const QString& correlationId, std::function<void()> stop)
{
    const quint64 serial = ++cancelSerial_;
    // A second job with the same id replaces the first entry without calling its stop function.
    cancels_[correlationId] = Cancel{serial, std::move(stop)};
    return serial;
}

void HostChatJobs::removeCancel(const QString& correlationId, quint64 serial)
{
    const auto it = cancels_.find(correlationId);
    // The serial protects a newer entry: if job 5 ends after job 6 registered the same id, 5 does
    // not match and the entry of 6 stays.
    if (it != cancels_.end() && it->second.serial == serial)
        cancels_.erase(it);
}

QCoro::Task<> HostChatJobs::onSttRequest(QString correlationId, Json request)
{
    if (speech_.stt) {
        // Copied for the length of the wait, as with the grounding; the same is done for the
        // callables below.
        const auto stt = speech_.stt;
        co_await stt(std::move(correlationId), std::move(request));
        co_return;
    }
    co_await sendError(correlationId, QString::fromLatin1(HostErrorCodes::kWhisperNotInstalled));
}

QCoro::Task<> HostChatJobs::onTtsRequest(QString correlationId, QString backend, Json request)
{
    if (speech_.tts) {
        const auto tts = speech_.tts;
        co_await tts(std::move(correlationId), std::move(backend), std::move(request));
        co_return;
    }
    co_await sendError(correlationId, QString::fromLatin1(HostErrorCodes::kTtsNotInstalled));
}

QCoro::Task<> HostChatJobs::runCliAgent(QString correlationId, QString backend, Json request)
{
    if (agents_.run) {
        const auto run = agents_.run;
        co_await run(std::move(correlationId), std::move(backend), std::move(request));
        co_return;
    }
    // With no agent runner installed the asker gets the same code as for an agent that is not
    // signed in.
    co_await sendError(correlationId, QString::fromLatin1(HostErrorCodes::kLoginRequired));
}

QCoro::Task<ChatJsonResult> HostChatJobs::runCliAgentJson(QString backend, Json request)
{
    if (agents_.runJson) {
        const auto run = agents_.runJson;
        ChatJsonResult result = co_await run(std::move(backend), std::move(request));
        co_return result;
    }
    // The same answer as runCliAgent gives without a runner, returned instead of sent.
    co_return ChatJsonResult{QString::fromLatin1(HostErrorCodes::kLoginRequired), std::nullopt};
}

}  // namespace casoru
