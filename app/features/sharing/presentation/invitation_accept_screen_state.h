#pragma once
// The logic of InvitationAcceptScreen.qml: the preview of the invitation
// the screen's token names, and its decline. A preview the server refuses
// (or that cannot reach it) shows the failure's message; any other failure,
// a token that is no address at all included, shows that the invitation is
// no longer valid. Accepting has no endpoint yet: the view shows it
// disabled.

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include <qcoro/qcorotask.h>

#include "app/features/sharing/data/access_records.h"

namespace casoru {

class InvitationAcceptScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString token READ token WRITE setToken NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool hasInvitation READ hasInvitation NOTIFY changed)
    Q_PROPERTY(QString accessLabel READ accessLabel NOTIFY changed)
    Q_PROPERTY(QString devicesText READ devicesText NOTIFY changed)
    Q_PROPERTY(QStringList deviceIds READ deviceIds NOTIFY changed)
    Q_PROPERTY(QString code READ code NOTIFY changed)
    Q_PROPERTY(QString expiresText READ expiresText NOTIFY changed)
    Q_PROPERTY(QString deepLink READ deepLink NOTIFY changed)
    Q_PROPERTY(QString notAvailableText READ notAvailableText CONSTANT)
    Q_PROPERTY(bool autoLoad MEMBER autoLoad_)
public:
    static constexpr const char* kNoLongerValid = "This invitation is no longer valid.";

    explicit InvitationAcceptScreenState(QObject* parent = nullptr);

    QString token() const { return token_; }
    void setToken(const QString& token);
    bool loading() const { return loading_; }
    bool busy() const { return busy_; }
    QString error() const { return error_; }
    const std::optional<Invitation>& invitation() const { return invitation_; }
    bool hasInvitation() const { return invitation_.has_value(); }
    QString accessLabel() const;
    // "1 device" / "3 devices".
    QString devicesText() const;
    QStringList deviceIds() const { return invitation_ ? invitation_->resourceRefs : QStringList(); }
    QString code() const { return invitation_ ? invitation_->code : QString(); }
    // "Expires 12 Mar 2027, 14:05"; empty without an expiry.
    QString expiresText() const;
    QString deepLink() const { return invitation_ ? invitation_->deepLink() : QString(); }
    static QString notAvailableText() { return QStringLiteral("Not available yet"); }

    Q_INVOKABLE void load();
    Q_INVOKABLE void decline();
    QCoro::Task<> loadNow();
    QCoro::Task<> declineNow();

    void classBegin() override {}
    void componentComplete() override;

signals:
    void changed();
    // The invitation was declined; the screen leaves.
    void declined();

private:
    static QCoro::Task<> doLoad(QPointer<InvitationAcceptScreenState> self);
    static QCoro::Task<> doDecline(QPointer<InvitationAcceptScreenState> self);

    QString token_;
    bool loading_ = true;
    bool busy_ = false;
    QString error_;
    std::optional<Invitation> invitation_;
    bool autoLoad_ = false;
};

}  // namespace casoru
