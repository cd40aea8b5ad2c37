#pragma once
// What this computer can serve as an AI host: the language-model engines on
// the loopback interface, the command-line agents and whether they are
// signed in, speech-to-text and text-to-speech programs, and the in-app
// models on disk. Each backend found is one record (a JSON object whose key
// order is part of the registration payload); a missing backend is no
// error, it is simply left out. Discovery only looks: it starts nothing and
// installs nothing.
//
//   HostDiscovery& d = AiHostService::instance().discovery();
//   QList<Json> backends = co_await d.discover();
//   QStringList up = co_await d.probeLocalEngines();       // {"lmstudio"}

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "app/features/ai_host/data/edge_inventory_probe.h"

namespace casoru {

class PinnedHttpClient;

struct LocalEngine {
    QString id;  // "ollama", "lmstudio"
    QUrl probeUrl;
    QUrl chatUrl;
    std::optional<QUrl> pullUrl;
    std::optional<QUrl> deleteUrl;
};

struct SpeechInventory {
    QStringList languages{QStringLiteral("en")};
    QStringList models;
};

class HostDiscovery {
public:
    using Json = nlohmann::ordered_json;
    static constexpr qint64 kProbeLimitMs = 2000;
    static constexpr qint64 kVoiceListLimitMs = 30000;
    static constexpr int kMaxVoices = 120;
    // An engine's model list is small; anything past this is not one.
    static constexpr qint64 kMaxProbeBody = 4 * 1024 * 1024;

    HostDiscovery();
    ~HostDiscovery();
    HostDiscovery(const HostDiscovery&) = delete;
    HostDiscovery& operator=(const HostDiscovery&) = delete;

    // The engine table, in probe order; the bases come from the configuration.
    static QList<LocalEngine> engines();
    static std::optional<LocalEngine> engine(const QString& id);

    // The model names an engine lists (possibly none); no value when it does
    // not answer 200 with JSON within the limit.
    QCoro::Task<std::optional<QStringList>> probe(QString id, QUrl url);
    // The ids of the engines that answer, in table order.
    QCoro::Task<QStringList> probeLocalEngines();

    QCoro::Task<QList<Json>> discover();
    QCoro::Task<QList<Json>> discoverCliAgents();
    QCoro::Task<QList<Json>> discoverVoiceBackends();
    QCoro::Task<std::optional<Json>> discoverEdgeBackend();

    // The speech-model folders: home/whisper.cpp/models, then the support
    // folder's "whisper_models".
    static QStringList whisperModelDirs();
    // A multilingual model file (English-only ones never count).
    static std::optional<QString> findWhisperModel();
    static SpeechInventory whisperInventory();
    static const QStringList& multilingualCodes();

    // edge-tts's neural voices, asked once per process (an empty list too).
    QCoro::Task<QStringList> edgeTtsVoices();
    int voiceListRuns() const { return voiceListRuns_; }

    // "edge-tts", "espeak-ng" or empty: chosen by the last discovery that ran
    // with text-to-speech served.
    QString ttsEngine() const { return ttsEngine_; }

    // The offline English model whose presence adds the "pocketsphinx"
    // speech record (tests point it elsewhere).
    void setPocketsphinxModelDir(QString dir) { pocketsphinxModel_ = std::move(dir); }
    const QString& pocketsphinxModelDir() const { return pocketsphinxModel_; }
    // The catalog the edge record matches against (tests give theirs).
    void setCatalogLoader(EdgeInventoryProbe::CatalogLoader loader) { catalogLoader_ = std::move(loader); }

    static Json engineRecord(const QString& id, const QString& kind, const QString& status, const QStringList& models,
                             bool tools);
    static Json sttRecord(const QString& id, const QString& status, const QStringList& models,
                          const QStringList& languages);
    static Json ttsRecord(const QString& id, const QStringList& voices, const QStringList& languages, bool online);

private:
    std::unique_ptr<PinnedHttpClient> http_;
    std::optional<QStringList> voices_;
    int voiceListRuns_ = 0;
    QString ttsEngine_;
    QString pocketsphinxModel_;
    EdgeInventoryProbe::CatalogLoader catalogLoader_;
};

}  // namespace casoru
