#pragma once
// The logic of BlockedUsersScreen.qml: the people the signed-in user
// blocked, loaded on opening and on every pull, and an unblock per row with
// no confirmation step. One unblock per person runs at a time.
//
//   BlockedUsersScreenState { id: st }
//   st.rows        // {userId, label, subtitle, initial, pictureUrl, busy}
//   st.unblock(id) // the row shows its progress circle until the answer

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include <qcoro/qcorotask.h>

#include "app/shared/services/moderation_api.h"

namespace casoru {

class RowListModel;

class BlockedUsersScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    Q_PROPERTY(QObject* rows READ rows CONSTANT)
    // False: nothing loads by itself (tests drive loadNow).
    Q_PROPERTY(bool autoLoad MEMBER autoLoad_)
public:
    static constexpr const char* kLoadFailed = "Couldn't load your blocked users. Pull to retry.";
    static constexpr const char* kNoneBlocked = "You haven't blocked anyone.";
    static constexpr const char* kUnblockFailed = "Couldn't unblock \u2014 try again.";

    explicit BlockedUsersScreenState(QObject* parent = nullptr);

    bool loading() const { return !blocked_.has_value(); }
    bool empty() const { return blocked_ && blocked_->isEmpty(); }
    QString errorText() const { return errorText_; }
    QString emptyText() const { return errorText_.isEmpty() ? QString::fromUtf8(kNoneBlocked) : errorText_; }
    QObject* rows() const;
    QList<BlockedUser> blocked() const { return blocked_.value_or(QList<BlockedUser>()); }
    bool isUnblocking(const QString& userId) const { return unblocking_.contains(userId); }

    // The first character of the trimmed label in upper case; "?" for none.
    static QString initialOf(const QString& label);
    // The trimmed e-mail under the label, only when there is one and it
    // differs from the label.
    static QString subtitleOf(const BlockedUser& user);

    void classBegin() override {}
    void componentComplete() override;

    Q_INVOKABLE void load();
    QCoro::Task<> loadNow();
    Q_INVOKABLE void unblock(const QString& userId);
    QCoro::Task<> unblockNow(QString userId);

signals:
    void changed();

private:
    static QCoro::Task<> doLoad(QPointer<BlockedUsersScreenState> self);
    static QCoro::Task<> doUnblock(QPointer<BlockedUsersScreenState> self, QString userId);
    void rebuildRows();

    RowListModel* rows_;
    std::optional<QList<BlockedUser>> blocked_;
    QString errorText_;
    QSet<QString> unblocking_;
    int loadSerial_ = 0;
    bool autoLoad_ = true;
};

}  // namespace casoru
