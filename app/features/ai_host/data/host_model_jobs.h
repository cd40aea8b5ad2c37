#pragma once
// Models on this computer, on command from the user's other devices
// ("PullModel", "DeleteModel", "InstallAndRun", "InstallSttLanguage"):
// downloading a language model into the loopback Ollama with its progress,
// deleting one, installing an engine and preparing a model in one step, and
// adding the multilingual speech-to-text model. Each job reports its steps as
// job progress and registers the host again, so the asking device sees the
// new model lists.
//
//   HostModelJobs& jobs = AiHostService::instance().modelJobs();
//   co_await jobs.onPullModel(Json::array({"ollama", "llama3.2"}));
//
// A download is progress-bounded: a pull reports only when its percentage or
// status changes, the speech model only in steps of 5 %.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "app/features/ai_host/data/host_install_jobs.h"

namespace casoru {

class AiHostSession;
class HostDiscovery;

// Reads an Ollama pull's newline-delimited answer one line at a time and
// says what, if anything, to report: a line repeating the last reported
// percentage and status says nothing, so millions of lines make a bounded
// number of messages.
class PullLineReader {
public:
    struct Step {
        enum class Kind { none, progress, error };
        Kind kind = Kind::none;
        QString detail;  // the progress detail, or the error's text
    };

    explicit PullLineReader(QString model) : model_(std::move(model)) {}
    Step read(const QByteArray& line);
    // A "success" status came (in any letter case).
    bool succeeded() const { return succeeded_; }

private:
    QString model_;
    int lastPct_ = -1;
    QString lastStatus_;
    bool succeeded_ = false;
};

class HostModelJobs : public QObject {
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;
    using Origin = HostConfirmQueue::Origin;

    static constexpr qint64 kPullHeadLimitMs = 3600 * 1000;
    static constexpr qint64 kDeleteLimitMs = 30000;
    static constexpr int kEnginePolls = 10;
    static constexpr qint64 kEnginePollMs = 2000;
    // A speech model this small is no model (an error page, a cut transfer).
    static constexpr qint64 kMinWhisperModelBytes = 1024 * 1024;

    HostModelJobs(AiHostSession& session, HostDiscovery& discovery, HostInstallJobs& installs,
                  QObject* parent = nullptr);

    void registerHandlers();

    QCoro::Task<> onPullModel(Json args);
    QCoro::Task<> onDeleteModel(Json args);
    QCoro::Task<> onInstallAndRun(Json args, Origin origin = Origin::otherDevice);
    QCoro::Task<> onInstallSttLanguage(Json args, Origin origin = Origin::otherDevice);

    // True when the engine reported success.
    QCoro::Task<bool> ollamaPullStreaming(QString backend, QString model);
    // True when a whole multilingual model is in place; onPercent gets the
    // whole percentages that are multiples of 5, each once.
    using PercentSink = std::function<void(int percent)>;
    QCoro::Task<bool> downloadWhisperSmall(PercentSink onPercent, Origin origin = Origin::otherDevice);
    // home/whisper.cpp/models when it exists, else the support folder's
    // "whisper_models" (made when missing).
    static QString whisperModelFolder();

private:
    QCoro::Task<> send(QString backend, QString stage, QString detail);
    QCoro::Task<bool> engineAnswers(QString backend);
    QCoro::Task<bool> pullShowingProgress(QString backend, QString model);

    AiHostSession& session_;
    HostDiscovery& discovery_;
    HostInstallJobs& installs_;
};

}  // namespace casoru
