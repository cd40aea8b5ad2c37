#pragma once
// The logic of SttPage.qml: a speech-to-text entry of the catalog picked on
// the page prepares the matching engine through the page's own
// VoiceSttService; from the first engine that gets ready on, the page shows
// the transcript and its microphone button.
//
//   SttPageState { id: st; container: scope.container }
//   InlineModelList { onSelected: (entry) => st.activate(entry.id) }
//   Button { onClicked: st.toggleListen() }
//
//   idle --tap--> listening --tap--> transcribing --stop done--> idle
//
// Engine failures while preparing show as the error banner and a notice;
// failures while recording or transcribing are the service's own and leave
// the transcript as it is. Closing the page cancels the engine and lets it
// go without waiting; every step after a wait first checks that the page
// still exists.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "app/local_ai/model_entry.h"
#include "app/voice_assist/stt_engine.h"

namespace casoru {

class LocalAiContainer;
class VoiceSttService;

class SttPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(casoru::LocalAiContainer* container READ container WRITE setContainer NOTIFY containerChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    // An engine got ready once: the listening view replaces the model list.
    Q_PROPERTY(bool active READ active NOTIFY changed)
    Q_PROPERTY(bool listening READ listening NOTIFY changed)
    Q_PROPERTY(bool transcribing READ transcribing NOTIFY changed)
    // Every final text, one per line.
    Q_PROPERTY(QString finalText READ finalText NOTIFY changed)
    Q_PROPERTY(QString partialText READ partialText NOTIFY changed)
    // The error banner's text; empty for none.
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool canClear READ canClear NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    // The active entry as a map of its fields, or null.
    Q_PROPERTY(QVariant activeEntry READ activeEntry NOTIFY changed)
    Q_PROPERTY(QString activeId READ activeId NOTIFY changed)
public:
    static constexpr qint64 kUnavailableNoticeMs = 10000;
    static constexpr qint64 kFailureNoticeMs = 8000;
    static QString unavailableText();

    // The engine an entry of the catalog stands for, by its id.
    static SttEngineKind engineKindForEntry(const ModelEntry& entry);

    explicit SttPageState(QObject* parent = nullptr);
    ~SttPageState() override;

    LocalAiContainer* container() const { return container_; }
    void setContainer(LocalAiContainer* container);
    bool busy() const { return busy_; }
    bool active() const { return active_; }
    bool listening() const { return listening_; }
    bool transcribing() const { return transcribing_; }
    QString finalText() const { return finalText_; }
    QString partialText() const { return partialText_; }
    QString errorText() const { return errorText_; }
    bool canClear() const { return !finalText_.isEmpty() || !partialText_.isEmpty(); }
    QString statusText() const;
    QVariant activeEntry() const;
    QString activeId() const;
    VoiceSttService& service() { return *stt_; }

    // The catalog entry of that id (waiting for the catalog): chosen in the
    // inline list, or answered by the model picker. An id the catalog does
    // not hold goes to the error guard and changes nothing.
    Q_INVOKABLE void activate(const QString& modelId);
    QCoro::Task<> activateNow(QString modelId);
    QCoro::Task<> activateEntry(ModelEntry entry);
    // The microphone button; nothing before an engine got ready.
    Q_INVOKABLE void toggleListen();
    QCoro::Task<> toggleListenNow();
    Q_INVOKABLE void clear();

signals:
    void containerChanged();
    void changed();

private:
    void onFinal(const QString& text);
    void onPartial(const QString& text);

    QPointer<LocalAiContainer> container_;
    std::unique_ptr<VoiceSttService> stt_;
    std::optional<ModelEntry> activeEntry_;
    bool busy_ = false;
    bool active_ = false;
    bool listening_ = false;
    bool transcribing_ = false;
    QString finalText_;
    QString partialText_;
    QString errorText_;
};

}  // namespace casoru
