#pragma once
// The logic of ActiveSessionsScreen.qml: the account's sessions, newest
// first with this device on top, signing one of them out, or all others.
// The view asks for confirmation before it calls signOut / signOutAll.

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include "app/core/row_list_model.h"
#include "app/core/screen_action.h"
#include "app/features/auth/data/session_api.h"

namespace casoru {

class ActiveSessionsScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    // One row per session, roles: sessionId, title, subtitle, icon, current,
    // canSignOut, signingOut.
    Q_PROPERTY(casoru::RowListModel* sessions READ sessionModel CONSTANT)
    Q_PROPERTY(bool showSignOutAll READ showSignOutAll NOTIFY changed)
    // Loads at creation from QML; tests call load() themselves.
    Q_PROPERTY(bool autoLoad MEMBER autoLoad_)
public:
    explicit ActiveSessionsScreenState(QObject* parent = nullptr);

    bool loading() const { return loading_; }
    QString error() const { return error_; }
    bool busy() const { return busy_; }
    QVariantList sessionRows() const;
    RowListModel* sessionModel() const { return model_; }
    const QList<SessionInfo>& sessions() const { return sessions_; }
    bool showSignOutAll() const;
    bool isSigningOut(const QString& sessionId) const { return signingOut_.contains(sessionId); }

    Q_INVOKABLE void load();
    // The confirmation text for signing `sessionId` out.
    Q_INVOKABLE QString signOutQuestion(const QString& sessionId) const;
    // Runs after the user confirmed.
    Q_INVOKABLE void signOut(const QString& sessionId);
    Q_INVOKABLE void signOutAll();

    // Awaitable forms (tests).
    QCoro::Task<> loadNow();
    QCoro::Task<> signOutNow(QString sessionId);
    QCoro::Task<> signOutAllNow();

    // "just now", "5 min ago", "3 h ago", "2 days ago", else the local date.
    static QString relativeTime(const std::optional<QDateTime>& lastSeen, const QDateTime& now);
    static QString titleOf(const SessionInfo& s);
    static QString iconOf(const QString& deviceType);

    void classBegin() override {}
    void componentComplete() override;

signals:
    void changed();

private:
    static BusyFlag<ActiveSessionsScreenState> busyFlag();
    static QCoro::Task<> doLoad(QPointer<ActiveSessionsScreenState> self);
    static QCoro::Task<> doSignOut(QPointer<ActiveSessionsScreenState> self, QString sessionId);
    static QCoro::Task<> doSignOutAll(QPointer<ActiveSessionsScreenState> self);

    bool loading_ = true;
    QString error_;
    bool busy_ = false;
    QList<SessionInfo> sessions_;
    QSet<QString> signingOut_;
    bool autoLoad_ = false;
    RowListModel* model_;
};

}  // namespace casoru
