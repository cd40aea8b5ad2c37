#pragma once
// The logic of TtsPage.qml: a voice entry of the catalog picked on the page
// opens the speaking controls, which speak the typed text with this
// computer's own voices through the page's own TextToSpeech (never waiting
// for an utterance to end: the engine's signals say when it does). The
// chosen entry is shown but does not change which engine speaks.
//
//   TtsPageState { id: st; container: scope.container }
//   InlineModelList { onSelected: (entry) => st.activate(entry.id) }
//   Button { onClicked: st.speaking ? st.stop() : st.speak() }
//
// The page's rate (0.1 .. 1.0, normal 0.5) and pitch (0.5 .. 2.0, normal 1.0)
// are handed to the engine on its own scale (-1 .. 1, normal 0). Closing the
// page stops the engine without waiting.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "app/local_ai/model_entry.h"

namespace casoru {

class LocalAiContainer;
class TextToSpeech;

class TtsPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(casoru::LocalAiContainer* container READ container WRITE setContainer NOTIFY containerChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    // The speaking controls replace the model list.
    Q_PROPERTY(bool activated READ activated NOTIFY changed)
    Q_PROPERTY(bool speaking READ speaking NOTIFY changed)
    // The error box's text; empty for none.
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(double rate READ rate WRITE setRate NOTIFY changed)
    Q_PROPERTY(double pitch READ pitch WRITE setPitch NOTIFY changed)
    // "0.50", "1.00"
    Q_PROPERTY(QString rateText READ rateText NOTIFY changed)
    Q_PROPERTY(QString pitchText READ pitchText NOTIFY changed)
    // The voices sorted by name, each a map of texts ("name", "locale", ...).
    // A speech service may list thousands (every language and variant), so
    // the list has a signal of its own: a slider's move does not hand it to
    // the view again.
    Q_PROPERTY(QVariantList voices READ voices NOTIFY voicesChanged)
    Q_PROPERTY(int voiceCount READ voiceCount NOTIFY voicesChanged)
    // "<name> — <locale>" per voice, "(no name)" for a voice without one.
    Q_PROPERTY(QStringList voiceLabels READ voiceLabels NOTIFY voicesChanged)
    Q_PROPERTY(QString selectedVoiceLabel READ selectedVoiceLabel NOTIFY changed)
    // The chosen voice's place in voices, or -1.
    Q_PROPERTY(int selectedVoice READ selectedVoice WRITE selectVoice NOTIFY changed)
    // The chosen entry as a map of its fields, or null.
    Q_PROPERTY(QVariant model READ model NOTIFY changed)
    Q_PROPERTY(QString modelId READ modelId NOTIFY changed)
public:
    static constexpr qint64 kFailureNoticeMs = 8000;
    static constexpr double kMinRate = 0.1;
    static constexpr double kMaxRate = 1.0;
    static constexpr double kMinPitch = 0.5;
    static constexpr double kMaxPitch = 2.0;
    static QString defaultText();
    // The page's rate and pitch on the engine's scale, clamped to it.
    static double engineRate(double rate);
    static double enginePitch(double pitch);
    // "Amy — en-US"; "(no name)" for a voice without a name, nothing after
    // the dash without a locale.
    static QString voiceLabel(const QVariantMap& voice);

    explicit TtsPageState(QObject* parent = nullptr);
    ~TtsPageState() override;

    LocalAiContainer* container() const { return container_; }
    void setContainer(LocalAiContainer* container);
    QString text() const { return text_; }
    void setText(const QString& text);
    bool busy() const { return busy_; }
    bool activated() const { return activated_; }
    bool speaking() const { return speaking_; }
    QString error() const { return error_; }
    double rate() const { return rate_; }
    void setRate(double rate);
    double pitch() const { return pitch_; }
    void setPitch(double pitch);
    QString rateText() const;
    QString pitchText() const;
    QVariantList voices() const;
    int voiceCount() const { return int(voices_.size()); }
    QStringList voiceLabels() const;
    QString selectedVoiceLabel() const;
    int selectedVoice() const { return selected_; }
    void selectVoice(int index);
    QVariant model() const;
    QString modelId() const;
    TextToSpeech& engine() { return *tts_; }

    // The catalog entry of that id (waiting for the catalog): chosen in the
    // inline list, or answered by the model picker. An id the catalog does
    // not hold goes to the error guard and changes nothing.
    Q_INVOKABLE void activate(const QString& modelId);
    QCoro::Task<> activateNow(QString modelId);
    void activateEntry(const ModelEntry& entry);
    // Nothing before the controls show or for a text of blanks.
    Q_INVOKABLE void speak();
    QCoro::Task<> speakNow();
    Q_INVOKABLE void stop();
    QCoro::Task<> stopNow();

signals:
    void containerChanged();
    void textChanged();
    void changed();
    void voicesChanged();

private:
    void listenToEngine();

    QPointer<LocalAiContainer> container_;
    std::unique_ptr<TextToSpeech> tts_;
    QString text_;
    std::optional<ModelEntry> model_;
    bool busy_ = false;
    bool activated_ = false;
    bool speaking_ = false;
    bool listening_ = false;
    QString error_;
    double rate_ = 0.5;
    double pitch_ = 1.0;
    QList<QVariantMap> voices_;
    int selected_ = -1;
};

}  // namespace casoru
