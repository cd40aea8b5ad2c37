#pragma once
// Neural voices (the catalog's "sherpa-" entries): each voice's archive is
// downloaded into <support>/sherpa_tts/<id>/voice.tar.bz2, unpacked there on
// a worker thread (its one top folder stripped, nothing written outside the
// voice folder) and removed; a voice counts as installed once its folder
// holds an ONNX model over 1 MiB and a "tokens.txt". Speech is made by the
// neural runtime (NeuralTtsRuntime) and played on one player the whole root
// shares, so a new utterance stops the one before, whoever asked for it.
//
//   SherpaTts& voices = ServiceRegistry::current().get<SherpaTts>();
//   const bool ok = co_await voices.install(id, address, [](int percent) { ... });   // 0..80, 84, 100
//   const bool spoke = co_await voices.speak(id, text);
//
// Downloads go over https only: an archive whose address has a pin in the
// configuration ("sherpaTts": {"pins": {"<address>": "<sha256>"}}) must
// match it; one without a pin is fetched only from an address the user
// allowed (PinnedDownload). Spoken text stays private: each utterance is a
// WAV file "sherpatts_<hash of the text>.wav" in the private audio folder,
// the newest 20 kept as a cache and older ones removed.
//
// No call fails: a failure writes one debug line ("[SherpaTts] ...") and
// answers no, none or an empty list. A voice id is one folder name: one
// holding "/" or "\" (or "." or "..") names no voice and touches nothing.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace casoru {

class AudioPlayer;
class Completion;
class NeuralTtsRuntime;

struct SherpaTtsSettings {
    QMap<QString, QString> pins;  // archive address → lower-case SHA-256

    QString pinFor(const QString& address) const { return pins.value(address); }

    static SherpaTtsSettings fromConfigJson(const QByteArray& json, QStringList* problems = nullptr);
    static const SherpaTtsSettings& current();
    static void install(const SherpaTtsSettings& settings);
};

class SherpaTts {
public:
    using Progress = std::function<void(int percent)>;
    static constexpr qint64 kInstalledAboveBytes = 1048576;
    static constexpr int kKeptUtterances = 20;
    // A playback that neither starts nor fails by then did not start.
    static constexpr qint64 kPlayStartMs = 15000;

    // The root's runtime.
    SherpaTts();
    explicit SherpaTts(NeuralTtsRuntime& runtime);
    ~SherpaTts();
    SherpaTts(const SherpaTts&) = delete;
    SherpaTts& operator=(const SherpaTts&) = delete;

    QCoro::Task<bool> install(QString id, QString address, Progress onProgress);
    QCoro::Task<bool> isInstalled(QString id);
    // Frees the voice if it is loaded and removes its folder.
    QCoro::Task<> deleteVoice(QString id);
    QCoro::Task<QStringList> listInstalledIds();
    QCoro::Task<std::optional<QString>> synthesizeToFile(QString id, QString text);
    // Yes once playback has started; does not wait for its end.
    QCoro::Task<bool> speak(QString id, QString text);
    QCoro::Task<> stop();

    // <support>/sherpa_tts (not created here).
    static QString baseDir();
    static bool isVoiceId(const QString& id);
    // The RIFF/WAVE bytes of mono 16-bit PCM: each sample clamped to -1..1,
    // times 32767, rounded half away from zero.
    static QByteArray floatPcmToWav(const std::vector<float>& samples, int sampleRate);
    // The file an utterance of this text is written to.
    static QString utterancePath(const QString& text);

    bool isLoaded(const QString& id) const { return loaded_.count(id) != 0; }

private:
    QCoro::Task<std::optional<qint64>> loadVoice(QString id);
    AudioPlayer& player();

    NeuralTtsRuntime& runtime_;
    std::unique_ptr<AudioPlayer> player_;
    std::map<QString, qint64> loaded_;
    // Loads under way, so that two callers of one voice share one load.
    std::map<QString, std::shared_ptr<Completion>> loading_;
    // Bumped by every delete: a load that a delete overtook is not kept.
    std::map<QString, quint64> deletions_;
    std::shared_ptr<Completion> playWait_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace casoru
