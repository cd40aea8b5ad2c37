#pragma once
// The logic of the page frame (DashboardScaffold.qml) and of the two
// app-bar actions it always places: the account avatar and the call status.

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include "app/services/call_manager.h"

namespace casoru {

class DashboardScaffoldState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)
public:
    static constexpr qint64 kRefreshMs = 250;
    using QObject::QObject;

    // hideBack wins; otherwise a back button when asked for or when the
    // navigator has a page to go back to.
    Q_INVOKABLE static bool backVisible(bool hideBack, bool showBack, bool canPop);

    bool refreshing() const { return refreshing_; }
    // Pull-to-refresh: forgets the remembered profile, then holds the
    // indicator for a moment. The page's own data is the page's business.
    Q_INVOKABLE void refresh();

signals:
    void refreshingChanged();
    void refreshFinished();

private:
    bool refreshing_ = false;
};

class CallStatusActionState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
    Q_PROPERTY(bool video READ video NOTIFY videoChanged)
public:
    explicit CallStatusActionState(QObject* parent = nullptr);

    // A call needs the user: calling, connecting, in a call, or an incoming
    // one-to-one offer waiting (ringing alone does not count).
    static bool shouldShow(CallPhase phase, bool offerPending);
    static bool showsVideo(CallPhase phase, bool offerPending, bool offerHasVideo, bool videoCall);

    bool shown() const { return shown_; }
    bool video() const { return video_; }
    Q_INVOKABLE void press();

signals:
    void shownChanged();
    void videoChanged();

private:
    void onManagerUpdate();
    bool shown_ = false;
    bool video_ = false;
};

class AccountAvatarState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString pictureUrl READ pictureUrl NOTIFY changed)
    Q_PROPERTY(QString initials READ initials NOTIFY changed)
    Q_PROPERTY(QString userId READ userId NOTIFY changed)
    Q_PROPERTY(int loads READ loads NOTIFY changed)
public:
    explicit AccountAvatarState(QObject* parent = nullptr);

    // First letters of the trimmed first and last names, else of the user
    // name, upper-cased; empty when there is none of them.
    static QString initialsFor(const QString& firstName, const QString& lastName, const QString& userName);

    QString pictureUrl() const { return pictureUrl_; }
    QString initials() const { return initials_; }
    QString userId() const { return userId_; }
    int loads() const { return loads_; }

    // Loads now (at creation unless a test calls it).
    Q_INVOKABLE void reload();

    void classBegin() override {}
    void componentComplete() override;

signals:
    void changed();

private:
    static QCoro::Task<> load(QPointer<AccountAvatarState> self);
    void onActiveChanged(const QString& userId);

    QString pictureUrl_;
    QString initials_;
    QString userId_;
    int loads_ = 0;
    bool started_ = false;
};

}  // namespace casoru
