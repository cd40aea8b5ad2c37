#pragma once
// The logic of KoDashboardAiChat.qml, the dashboard's small assistant chat.
// A turn goes to an engine on this computer first (the user's local
// provider when that is the one chosen, else any engine here that can take
// it), otherwise to the account's cloud AI chat, which keeps the room of
// this card's conversation across turns. Until the user has a provider
// that can answer, sending opens the provider set-up instead.
//
// The conversation lives as long as the card; a turn finishing after the
// card went adds nothing (the cloud room still has it).

#include <QAbstractListModel>
#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include <qcoro/qcorotask.h>

namespace casoru {

// The bubbles, oldest first.
class DashboardAiChatMessages : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
public:
    enum Roles { FromUserRole = Qt::UserRole + 1, TextRole, ViaRole };
    struct Msg {
        bool fromUser = false;
        QString text;
        QString via;  // empty: none
    };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void append(Msg msg);
    const QList<Msg>& messages() const { return messages_; }

private:
    QList<Msg> messages_;
};

class DashboardAiChatState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString input READ input WRITE setInput NOTIFY changed)
    Q_PROPERTY(QAbstractItemModel* messages READ messageModel CONSTANT)
    Q_PROPERTY(int messageCount READ messageCount NOTIFY changed)
    Q_PROPERTY(bool sending READ sending NOTIFY changed)
    Q_PROPERTY(bool providerReady READ providerReady NOTIFY changed)
    Q_PROPERTY(bool providerChecked READ providerChecked NOTIFY changed)
    Q_PROPERTY(QString hint READ hint NOTIFY changed)
public:
    static constexpr const char* kLocalVia = "Local AI";

    explicit DashboardAiChatState(QObject* parent = nullptr);
    ~DashboardAiChatState() override;

    QString input() const { return input_; }
    void setInput(const QString& text);
    QAbstractItemModel* messageModel() { return &messages_; }
    const QList<DashboardAiChatMessages::Msg>& messages() const { return messages_.messages(); }
    int messageCount() const { return int(messages_.messages().size()); }
    bool sending() const { return sending_; }
    bool providerReady() const { return providerReady_; }
    bool providerChecked() const { return providerChecked_; }
    const std::optional<QString>& chatRoomId() const { return chatRoomId_; }
    QString hint() const;

    // The readiness check; started with the card and after the set-up screen closes.
    Q_INVOKABLE void refreshConfig();
    QCoro::Task<> refreshConfigNow();
    // One turn: the given text (a suggestion), or else the input's.
    Q_INVOKABLE void send(const QString& text = QString());
    QCoro::Task<> sendNow(QString text = QString());
    // The provider settings as a pushed page; the check runs again once it closes.
    Q_INVOKABLE void openProviderSetup();

    // The reply shown for a failed turn.
    static QString aiErrorMessage(const QString& errorText);
    // Whether a configuration can answer.
    static bool isReady(bool managed, bool hasApiKey, const QString& provider);

signals:
    void changed();
    // The view scrolls the bubbles to their end after the next frame.
    void scrollToEndRequested();

private:
    QString input_;
    DashboardAiChatMessages messages_;
    bool sending_ = false;
    bool providerReady_ = true;
    bool providerChecked_ = false;
    std::optional<QString> chatRoomId_;
};

}  // namespace casoru
