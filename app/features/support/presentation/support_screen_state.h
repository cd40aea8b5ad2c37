#pragma once
// The logic of SupportScreen.qml, the "Help & Support" chat: typed turns
// through SupportAiService keeping the conversation id, voice messages
// through the screen's own SupportVoiceService, and every failure as a
// support entry starting with the warning sign. Nothing is stored: closing
// the screen drops the conversation (without closing it on the service).

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <exception>
#include <memory>
#include <optional>

#include "app/features/support/presentation/support_entries_model.h"

namespace casoru {

class SupportVoiceService;

// The sentence a failed support turn shows: a support failure's own
// message, else the failure's text without its first "Exception: ".
QString supportFailureText(const std::exception_ptr& failure);

class SupportScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString input READ input WRITE setInput NOTIFY inputChanged)
    // The Send button shows instead of the microphone once the input holds more than blanks.
    Q_PROPERTY(bool canSend READ canSend NOTIFY inputChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY changed)
    Q_PROPERTY(bool recording READ recording NOTIFY changed)
    Q_PROPERTY(casoru::SupportEntriesModel* entries READ entries CONSTANT)
public:
    explicit SupportScreenState(QObject* parent = nullptr);
    ~SupportScreenState() override;

    QString input() const { return input_; }
    void setInput(const QString& text);
    bool canSend() const { return !input_.trimmed().isEmpty(); }
    bool sending() const { return sending_; }
    bool recording() const { return recording_; }
    SupportEntriesModel* entries() { return &entries_; }
    std::optional<QString> conversationId() const { return conversationId_; }
    SupportVoiceService& voice() { return *voice_; }

    Q_INVOKABLE void send();
    // The microphone button: starts a voice message, or sends the one recording.
    Q_INVOKABLE void toggleVoice();
    Q_INVOKABLE void play(int row);
    Q_INVOKABLE void openCall();
    Q_INVOKABLE void openAccessCode();

signals:
    void inputChanged();
    void changed();
    // The list should show its end (after the next frame).
    void scrollToEndRequested();

private:
    void startVoice();
    void stopAndSendVoice();
    void addWarning(const std::exception_ptr& failure);
    void setSending(bool on);

    QString input_;
    bool sending_ = false;
    bool recording_ = false;
    bool startingVoice_ = false;
    std::optional<QString> conversationId_;
    SupportEntriesModel entries_;
    std::unique_ptr<SupportVoiceService> voice_;
};

}  // namespace casoru
