#pragma once
// What the location and notification pre-prompts decide before and after
// their sheet: whether to show it at all (not within 48 whole hours of a
// "Not now", and not when the permission is already fully given), the
// permission request after a yes, and the silence after a no.
//
// The moment of the last "Not now" is kept per computer, as milliseconds
// since the epoch (UTC). A value that is not a number counts as absent; a
// moment in the future keeps the sheet silent; a store that cannot be read
// counts as not silenced, and a write that fails is ignored.

#include <QDateTime>
#include <QJSValue>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

namespace casoru {

class PermissionPrepromptState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // "location" or "push".
    Q_PROPERTY(QString kind READ kind WRITE setKind NOTIFY kindChanged)
public:
    static constexpr const char* kLocationKey = "location_preprompt_not_now_ts";
    static constexpr const char* kPushKey = "push_preprompt_not_now_ts";
    static constexpr qint64 kSilenceHours = 48;

    explicit PermissionPrepromptState(QObject* parent = nullptr);

    QString kind() const { return kind_; }
    void setKind(const QString& kind);
    QString preferenceKey() const;

    // Calls `then(mayShow)`.
    Q_INVOKABLE void check(const QJSValue& then);
    // The yes: makes the permission request, then calls `then()`.
    Q_INVOKABLE void accept(const QJSValue& then);
    // "Not now", or the sheet dismissed.
    Q_INVOKABLE void suppress();

    QCoro::Task<bool> mayShow();
    QCoro::Task<> request();

    static bool isSuppressed(const QString& key, const QDateTime& now);

signals:
    void kindChanged();

private:
    bool isLocation() const { return kind_ == QLatin1String("location"); }

    QString kind_ = QStringLiteral("location");
};

}  // namespace casoru
