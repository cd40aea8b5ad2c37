#pragma once
// The logic of CoverLogsScreen.qml: the logged states and movements of the
// user's covers of one kind, for all of them or one, over a time range;
// "Moves only" keeps the entries of a moving cover.
//
// Route arguments: "cover" (else "deviceType") names the kind, curtain when
// it names none; "deviceId" preselects a cover.

#include <QtQml/qqmlregistration.h>

#include "app/features/devices/presentation/device_logs_screen_state.h"
#include "app/shared/models/device_kinds.h"

namespace casoru {

class CoverLogsScreenState : public casoru::DeviceLogsScreenState {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit CoverLogsScreenState(QObject* parent = nullptr);

    CoverKind kind() const { return kind_; }
    QString title() const override;
    QString onlyLabel() const override { return QStringLiteral("Moves only"); }

    // "Garage Door" and the like.
    static QString titleWord(CoverKind kind);
    // The details line, the state label and its tone of one entry.
    static QString details(CoverKind kind, const Json& entry);
    static QString pillText(const Json& entry);
    // "info" while moving, else "online" (open), "offline" (closed), "warning".
    static QString pillTone(const Json& entry);

protected:
    void readKind(const QVariantMap& arguments) override;
    QString restName() const override;
    QString idParam() const override;
    QString nameKey() const override;
    QCoro::Task<QList<Json>> fetchDevices(QString userId) const override;
    bool passesOnly(const Json& entry) const override;
    QString onlyEmptyText() const override { return QStringLiteral("No movements in range"); }
    QVariantMap rowOf(const Json& entry) const override;

private:
    CoverKind kind_ = CoverKind::curtain;
};

}  // namespace casoru
