#include "app/voice_assist/backend_cloud_stt_engine.h"

#include <QDebug>
#include <QFile>

#include <nlohmann/json.hpp>

#include <exception>

#include "app/core/json_depth.h"
#include "app/core/service_registry.h"
#include "app/platform/audio_capture.h"
#include "app/platform/private_audio_files.h"
#include "app/services/voice_recorder_service.h"
#include "app/shared/services/api_client.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/services/pinned_http_client.h"

namespace casoru {
namespace {

struct CloudSttState {
    bool signedIn = false;
    BackendCloudSttEngine::TokenReader tokenReader = []() -> QCoro::Task<std::optional<QString>> {
        const SessionRecord session = co_await AuthStorage::read();
        co_return session.token;
    };
    BackendCloudSttEngine::FreshTokenReader freshTokenReader = []() -> QCoro::Task<QString> {
        return ApiClient::freshAccessToken();
    };
};

CloudSttState& cloudState()
{
    return ServiceRegistry::current().state<CloudSttState>();
}

using Json = nlohmann::ordered_json;

// "text", or "Text" when "text" is absent or null; none unless a text.
std::optional<QString> textOf(const Json& object)
{
    auto it = object.find("text");
    if (it == object.end() || it->is_null())
        it = object.find("Text");
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>()).trimmed();
}

}  // namespace

QString BackendCloudSttEngine::signInText()
{
    return QStringLiteral(
        "Sign in to your CaSORU account to use cloud speech recognition \u2014 it becomes available automatically "
        "after login.");
}

QString BackendCloudSttEngine::unavailableText()
{
    return QStringLiteral("Cloud speech is unavailable right now \u2014 please retry.");
}

QString BackendCloudSttEngine::shapeText()
{
    return QStringLiteral("Unexpected cloud STT response shape");
}

BackendCloudSttEngine::TokenReader& BackendCloudSttEngine::tokenReader()
{
    return cloudState().tokenReader;
}

BackendCloudSttEngine::FreshTokenReader& BackendCloudSttEngine::freshTokenReader()
{
    return cloudState().freshTokenReader;
}

bool BackendCloudSttEngine::cachedSignedIn()
{
    return cloudState().signedIn;
}

QCoro::Task<bool> BackendCloudSttEngine::refreshSignedIn()
{
    bool signedIn = false;
    try {
        const TokenReader reader = tokenReader();
        const std::optional<QString> token = co_await reader();
        signedIn = token && !token->isEmpty();
    } catch (const std::exception& e) {
        qDebug() << "BackendCloudSttEngine.refreshSignedIn:" << e.what();
    }
    cloudState().signedIn = signedIn;
    co_return signedIn;
}

QString BackendCloudSttEngine::parseTranscript(const QByteArray& body)
{
    const Json value = parseJsonBounded(body);
    if (value.is_discarded() || !value.is_object())
        throw CloudSttError(shapeText());
    if (auto data = value.find("data"); data != value.end() && data->is_object())
        if (const auto text = textOf(*data))
            return *text;
    if (const auto text = textOf(value))
        return *text;
    throw CloudSttError(shapeText());
}

QCoro::Task<HttpResponse> BackendCloudSttEngine::postWav(QByteArray wav, QString token)
{
    HttpRequest request;
    request.method = "POST";
    try {
        // Refuses a base that is not HTTPS, before anything is sent.
        request.url = ApiClient::uri(QStringLiteral("/Speech/azure/stt"), {});
    } catch (const std::exception& e) {
        throw CloudSttError(QString::fromUtf8(e.what()));
    }
    request.headers = {{"Authorization", "Bearer " + token.toUtf8()}, {"Content-Type", "audio/wav"}};
    request.body = std::move(wav);
    HttpSendOptions options;
    options.timeout = std::chrono::milliseconds(kTimeoutMs);
    options.maxBodyBytes = kMaxAnswerBytes;
    // A client of its own, under the same TLS rules, closed after the exchange.
    auto http = std::make_unique<PinnedHttpClient>();
    std::optional<QString> failure;
    HttpResponse response;
    try {
        response = co_await http->send(std::move(request), options);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    http->close();
    if (failure)
        throw CloudSttError(*failure);
    co_return response;
}

QCoro::Task<QString> BackendCloudSttEngine::transcribeWavBytes(QByteArray wav)
{
    const FreshTokenReader fresh = freshTokenReader();
    const QString token = co_await fresh();
    if (token.isEmpty())
        throw CloudSttError(signInText());
    HttpResponse response = co_await postWav(wav, token);
    if (response.status == 401) {
        const bool refreshed = co_await ApiClient::tryRefreshToken();
        Q_UNUSED(refreshed);  // the token read next tells
        const QString again = co_await fresh();
        if (!again.isEmpty())
            response = co_await postWav(wav, again);
    }
    if (response.status == 401)
        throw CloudSttError(unavailableText());
    if (response.status != 200)
        throw CloudSttError(QStringLiteral("Cloud STT returned HTTP %1.").arg(response.status));
    co_return parseTranscript(response.body);
}

// --- the engine --------------------------------------------------------------------------

BackendCloudSttEngine::BackendCloudSttEngine(QObject* parent) : SttEngine(parent) {}

BackendCloudSttEngine::~BackendCloudSttEngine()
{
    if (recorder_ && recording_) {
        try {
            recorder_->stop();
        } catch (const std::exception&) {
        }
    }
    forgetRecording();
}

void BackendCloudSttEngine::report(const QString& text) const
{
    if (onError_)
        onError_(text);
}

void BackendCloudSttEngine::forgetRecording()
{
    if (!recordingPath_.isEmpty())
        QFile::remove(recordingPath_);
    recordingPath_.clear();
}

QCoro::Task<bool> BackendCloudSttEngine::ensureReady(TextHandler onError)
{
    if (ready_)
        co_return true;
    QPointer<BackendCloudSttEngine> self(this);
    onError_ = std::move(onError);
    const bool signedIn = co_await refreshSignedIn();
    if (!self)
        co_return false;
    if (!signedIn) {
        report(signInText());
        co_return false;
    }
    try {
        recorder_ = std::make_unique<WavSpeechRecorder>(ServiceRegistry::current().get<AudioCaptureMaker>());
        if (!recorder_->hasPermission()) {
            report(QStringLiteral("Microphone permission was denied. Open OS settings and allow microphone access "
                                  "for this app, then try again."));
            co_return false;
        }
    } catch (const std::exception& e) {
        qDebug() << "BackendCloudSttEngine.ensureReady:" << e.what();
        report(QStringLiteral("CaSORU cloud speech could not initialise: ") + QString::fromUtf8(e.what()));
        co_return false;
    }
    ready_ = true;
    co_return true;
}

QCoro::Task<QList<SttLocale>> BackendCloudSttEngine::locales()
{
    co_return QList<SttLocale>{};
}

QCoro::Task<> BackendCloudSttEngine::listen(ResultHandler onResult)
{
    QPointer<BackendCloudSttEngine> self(this);
    if (!ready_) {
        const bool ready = co_await ensureReady(onError_);
        if (!self || !ready)
            co_return;
    }
    if (!recorder_ || recording_ || transcribing_)
        co_return;
    onResult_ = std::move(onResult);
    recording_ = true;
    try {
        const std::optional<QString> path =
            PrivateAudioFiles::create(QStringLiteral("cloud_stt_"), QStringLiteral("wav"));
        if (!path)
            throw std::runtime_error("the recording file cannot be created");
        recordingPath_ = *path;
        recorder_->start(recordingPath_);
    } catch (const std::exception& e) {
        qDebug() << "BackendCloudSttEngine.listen start failed:" << e.what();
        recording_ = false;
        forgetRecording();
        report(QStringLiteral("Could not start recording: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> BackendCloudSttEngine::stop()
{
    if (!recording_)
        co_return;
    recording_ = false;
    std::optional<QString> written;
    try {
        written = recorder_->stop();
    } catch (const std::exception& e) {
        qDebug() << "BackendCloudSttEngine.stop recorder.stop failed:" << e.what();
    }
    const QString path = written ? *written : recordingPath_;
    if (!path.isEmpty())
        co_await transcribeAndEmit(path);
}

QCoro::Task<> BackendCloudSttEngine::transcribeAndEmit(QString path)
{
    if (transcribing_)
        co_return;
    QPointer<BackendCloudSttEngine> self(this);
    transcribing_ = true;
    std::optional<QString> transcript;
    std::optional<QString> failure;
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw CloudSttError(QStringLiteral("The recording could not be read."));
        const QByteArray wav = file.readAll();
        file.close();
        transcript = co_await transcribeWavBytes(wav);
    } catch (const CloudSttError& e) {
        failure = e.message();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    // The recording goes whatever happened, even with the engine gone.
    QFile::remove(path);
    if (!self)
        co_return;
    if (recordingPath_ == path)
        recordingPath_.clear();
    transcribing_ = false;
    if (failure) {
        qDebug() << "BackendCloudSttEngine.transcribe failed:" << *failure;
        report(QStringLiteral("Cloud transcription failed: ") + *failure);
    } else if (onResult_) {
        const ResultHandler handler = onResult_;
        handler(SttResult{*transcript, true});
    }
}

QCoro::Task<> BackendCloudSttEngine::cancel()
{
    if (!recording_)
        co_return;
    recording_ = false;
    try {
        recorder_->stop();
    } catch (const std::exception& e) {
        qDebug() << "BackendCloudSttEngine.cancel:" << e.what();
    }
    forgetRecording();
}

QCoro::Task<> BackendCloudSttEngine::dispose()
{
    QPointer<BackendCloudSttEngine> self(this);
    co_await cancel();
    if (!self)
        co_return;
    recorder_.reset();
    onResult_ = {};
    onError_ = {};
    ready_ = false;
}

}  // namespace casoru
