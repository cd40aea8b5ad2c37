#pragma once
// The open hands-free voice sheet: it owns the conversation, answers its
// questions (an engine on this computer first, then the account's cloud
// chat in one room) and says which look the orb takes. The sheet lives as
// long as this object; closing it in any way disposes the conversation, so
// no microphone, recogniser or voice stays busy behind a closed sheet.
//
//   VoiceChatOverlayState st;            // QML: inside the sheet's content
//   st.chatRoomId = "r1";                // the room the opener shows, or none
//   st.startAfterFirstFrame(item);       // listening begins without a tap
//   st.cancel();                         // stops, then asks to be closed

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <optional>

#include "app/features/voice_ai/domain/voice_conversation_controller.h"

class QQuickItem;

namespace casoru {

class Route;

class VoiceChatOverlayState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Empty for none; set by the opener before the conversation starts.
    Q_PROPERTY(QString chatRoomId READ chatRoomId WRITE setChatRoomId NOTIFY chatRoomIdChanged)
    Q_PROPERTY(casoru::VoiceConversationController* controller READ controller CONSTANT)
    // "claude" until this computer's MCP server is known to be active, then "local".
    Q_PROPERTY(QString orbEngine READ orbEngine NOTIFY orbEngineChanged)
    // The live vision page is on top: the sheet steps aside without closing.
    Q_PROPERTY(bool covered READ covered NOTIFY coveredChanged)
    Q_PROPERTY(bool started READ started NOTIFY startedChanged)
    // The conversation's phase by name ("idle", "listening", "thinking",
    // "speaking", "error") with the texts the sheet shows for it.
    Q_PROPERTY(QString phase READ phaseName NOTIFY phaseChanged)
    Q_PROPERTY(QString phaseTitle READ phaseTitle NOTIFY phaseChanged)
    Q_PROPERTY(QString phaseSubtitle READ phaseSubtitle NOTIFY phaseChanged)

public:
    static constexpr const char* kNoReply = "Sorry \u2014 I couldn't get a reply.";

    explicit VoiceChatOverlayState(QObject* parent = nullptr);
    ~VoiceChatOverlayState() override;

    QString chatRoomId() const { return roomId_.value_or(QString()); }
    void setChatRoomId(const QString& id);
    // The room the next cloud question goes to; none before the first
    // answer names one when the opener gave none.
    std::optional<QString> heldRoomId() const { return roomId_; }
    VoiceConversationController* controller() const { return controller_; }
    QString orbEngine() const { return orbEngine_; }
    bool covered() const { return covered_; }
    bool started() const { return started_; }
    QString phaseName() const;
    QString phaseTitle() const;
    QString phaseSubtitle() const;

    // The conversation's question callback: the reply to speak. A refused
    // cloud request fails, which the conversation shows as its error.
    QCoro::Task<QString> ask(QString heard);

    // Starts the conversation once the window of `item` has drawn a frame.
    Q_INVOKABLE void startAfterFirstFrame(QQuickItem* item);
    // Starts it now (the sheet's first frame is already on screen).
    Q_INVOKABLE void begin();
    // Stops the conversation, then asks the sheet to close.
    Q_INVOKABLE void cancel();
    // Pushes the live vision page; the conversation runs on under it.
    Q_INVOKABLE void openLiveVision();
    // The sheet closed: ends the conversation for good.
    Q_INVOKABLE void dispose();

signals:
    void chatRoomIdChanged();
    void orbEngineChanged();
    void coveredChanged();
    void startedChanged();
    void phaseChanged();
    void closeRequested();

private:
    void setCovered(bool on);

    std::optional<QString> roomId_;
    QPointer<VoiceConversationController> controller_;
    QString orbEngine_ = QStringLiteral("claude");
    bool covered_ = false;
    bool started_ = false;
    bool disposed_ = false;
    QPointer<Route> vision_;
};

}  // namespace casoru
