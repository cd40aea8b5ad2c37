#pragma once
// The logic of the access sheets a person's card opens.
//
// The emergency-access and ownership-transfer sheets (AccessTargetSheetState)
// act on one device and one person (the target). Opened for a known person (a preset user id or
// e-mail) the sheet starts with that person and asks nothing more;
// otherwise the connected-user picker supplies the target. Granting and
// proposing have no endpoint yet: the views show them disabled.
//
// The access-controls sheet sets, per device, the person's level ("View
// only" / "Full control") and a validity window; each change is written at
// once and answered with a notice.

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include <qcoro/qcorotask.h>

#include "app/core/row_list_model.h"
#include "app/features/sharing/data/access_records.h"

namespace casoru {

class AccessTargetSheetState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString deviceId MEMBER deviceId_ NOTIFY changed)
    Q_PROPERTY(QString deviceName MEMBER deviceName_ NOTIFY changed)
    // The person the sheet was opened for; setting one makes it the target.
    Q_PROPERTY(QString presetUserId READ presetUserId WRITE setPresetUserId NOTIFY changed)
    Q_PROPERTY(QString presetEmail READ presetEmail WRITE setPresetEmail NOTIFY changed)
    Q_PROPERTY(bool preset READ preset NOTIFY changed)
    Q_PROPERTY(QString targetLabel READ targetLabel NOTIFY changed)
    Q_PROPERTY(bool targetReady READ targetReady NOTIFY changed)
    Q_PROPERTY(QString notAvailableText READ notAvailableText CONSTANT)
    // The transfer sheet's "I understand I will no longer own this device."
    Q_PROPERTY(bool acknowledged READ acknowledged NOTIFY changed)
public:
    static constexpr const char* kAcknowledgement = "I understand I will no longer own this device.";

    explicit AccessTargetSheetState(QObject* parent = nullptr);

    QString presetUserId() const { return presetUserId_; }
    void setPresetUserId(const QString& id);
    QString presetEmail() const { return presetEmail_; }
    void setPresetEmail(const QString& email);
    // Whether the sheet was opened for a known person.
    bool preset() const { return !presetUserId_.isEmpty() || !presetEmail_.isEmpty(); }
    const PickedTarget& target() const { return target_; }
    QString targetLabel() const { return target_.label(); }
    bool targetReady() const { return target_.isReady(); }
    static QString notAvailableText() { return QStringLiteral("Not available yet"); }

    // What the sheet does as it opens: the preset person becomes the target.
    // The view sets the presets after it is made, so each setter does it too.
    Q_INVOKABLE void open();
    // The person the picker chose.
    Q_INVOKABLE void setTarget(const QString& userId, const QString& email);
    bool acknowledged() const { return acknowledged_; }
    // The acknowledgement row was tapped.
    Q_INVOKABLE void toggleAcknowledged();

    void classBegin() override {}
    void componentComplete() override { open(); }

signals:
    void changed();

private:
    QString deviceId_;
    QString deviceName_;
    QString presetUserId_;
    QString presetEmail_;
    PickedTarget target_;
    bool acknowledged_ = false;
};

class AccessControlsSheetState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString userId MEMBER userId_ NOTIFY changed)
    Q_PROPERTY(QString email MEMBER email_ NOTIFY changed)
    // The devices: a list of {deviceId, deviceName, level}.
    Q_PROPERTY(QVariantList refs READ refsList WRITE setRefs NOTIFY changed)
    // Rows: deviceId, deviceName, level ("view" / "control"), windowText,
    // hasWindow, busy.
    Q_PROPERTY(casoru::RowListModel* devices READ devicesModel CONSTANT)
    Q_PROPERTY(QString personLabel READ personLabel NOTIFY changed)
public:
    explicit AccessControlsSheetState(QObject* parent = nullptr);

    struct Row {
        AccessDeviceRef ref;
        std::optional<QDateTime> validFrom;
        std::optional<QDateTime> expiresAt;
        bool busy = false;
    };

    QVariantList refsList() const;
    void setRefs(const QVariantList& refs);
    void setRefs(const QList<AccessDeviceRef>& refs);
    const QList<Row>& rows() const { return rows_; }
    RowListModel* devicesModel() const { return model_; }
    QString personLabel() const { return PickedTarget{userId_, email_}.label(); }

    // "view" or "control" for the device of that row.
    Q_INVOKABLE void setLevel(int row, const QString& level);
    // A new start or end of the window (the other bound stays as it is).
    Q_INVOKABLE void setValidFrom(int row, const QDateTime& from);
    Q_INVOKABLE void setExpiresAt(int row, const QDateTime& until);
    // Both bounds cleared: the share holds without end.
    Q_INVOKABLE void makePermanent(int row);
    // The window of that row as the pickers start from it (now when unset).
    Q_INVOKABLE QDateTime validFromOf(int row) const;
    Q_INVOKABLE QDateTime expiresAtOf(int row) const;

    QCoro::Task<> setLevelNow(int row, QString level);
    QCoro::Task<> setWindowNow(int row, std::optional<QDateTime> from, std::optional<QDateTime> until);

    // "Always", "From 1 Mar 2027, 09:00", "Until …" or "… – …".
    static QString windowText(const std::optional<QDateTime>& from, const std::optional<QDateTime>& until);

signals:
    void changed();

private:
    static QCoro::Task<> doSetLevel(QPointer<AccessControlsSheetState> self, int row, QString level);
    static QCoro::Task<> doSetWindow(QPointer<AccessControlsSheetState> self, int row, std::optional<QDateTime> from,
                                     std::optional<QDateTime> until);
    void startWindow(int row, std::optional<QDateTime> from, std::optional<QDateTime> until);
    void rebuildRows();

    QString userId_;
    QString email_;
    QList<Row> rows_;
    RowListModel* model_;
};

}  // namespace casoru
