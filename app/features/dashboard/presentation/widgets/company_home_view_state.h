#pragma once
// What CompanyHomeView.qml shows of the user's company: its name, the
// user's role, the plan, the seats and where it is hosted. Read-only: the
// dashboard hands it the organisation and the user id.

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace casoru {

class CompanyHomeViewState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // {name, planKey, ownerUserId, seats, selfHosted}
    Q_PROPERTY(QVariantMap organisation READ organisation WRITE setOrganisation NOTIFY changed)
    Q_PROPERTY(QString userId READ userId WRITE setUserId NOTIFY changed)
    Q_PROPERTY(QString companyName READ companyName NOTIFY changed)
    Q_PROPERTY(bool isOwner READ isOwner NOTIFY changed)
    Q_PROPERTY(QString planLabel READ planLabel NOTIFY changed)
    Q_PROPERTY(QString seatsText READ seatsText NOTIFY changed)
    Q_PROPERTY(bool selfHosted READ selfHosted NOTIFY changed)
public:
    using QObject::QObject;

    QVariantMap organisation() const { return organisation_; }
    void setOrganisation(const QVariantMap& org);
    QString userId() const { return userId_; }
    void setUserId(const QString& id);

    QString companyName() const { return nameOf(organisation_.value(QStringLiteral("name")).toString()); }
    bool isOwner() const;
    QString planLabel() const { return planLabelOf(organisation_.value(QStringLiteral("planKey")).toString()); }
    QString seatsText() const { return seatsTextOf(organisation_.value(QStringLiteral("seats")).toLongLong()); }
    bool selfHosted() const { return organisation_.value(QStringLiteral("selfHosted")).toBool(); }

    // The trimmed name, or "Company".
    static QString nameOf(const QString& name);
    // "Free" for a blank key, else the trimmed key with its first letter raised.
    static QString planLabelOf(const QString& planKey);
    // The count, or "—" below 1.
    static QString seatsTextOf(qint64 seats);

signals:
    void changed();

private:
    QVariantMap organisation_;
    QString userId_;
};

}  // namespace casoru
