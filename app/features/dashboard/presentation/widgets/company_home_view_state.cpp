#include "app/features/dashboard/presentation/widgets/company_home_view_state.h"

#include "app/shared/models/user_org.h"

namespace casoru {

void CompanyHomeViewState::setOrganisation(const QVariantMap& org)
{
    if (org == organisation_)
        return;
    organisation_ = org;
    emit changed();
}

void CompanyHomeViewState::setUserId(const QString& id)
{
    if (id == userId_)
        return;
    userId_ = id;
    emit changed();
}

bool CompanyHomeViewState::isOwner() const
{
    UserOrg org;
    org.ownerUserId = organisation_.value(QStringLiteral("ownerUserId")).toString();
    return org.isOwnedBy(userId_);
}

QString CompanyHomeViewState::nameOf(const QString& name)
{
    const QString n = name.trimmed();
    return n.isEmpty() ? QStringLiteral("Company") : n;
}

QString CompanyHomeViewState::planLabelOf(const QString& planKey)
{
    const QString k = planKey.trimmed();
    if (k.isEmpty())
        return QStringLiteral("Free");
    return k.left(1).toUpper() + k.mid(1);
}

QString CompanyHomeViewState::seatsTextOf(qint64 seats)
{
    return seats < 1 ? QStringLiteral("\u2014") : QString::number(seats);
}

}  // namespace casoru
