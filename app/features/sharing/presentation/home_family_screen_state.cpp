/*
 * Loads the homes through SharingAccessApi, keeps the records in homes_ and shows them as rows in
 * the model. load() hands doLoad() to startScreenAction(), loadNow() returns the same work to be
 * awaited, and changed() reports both the start and the end of a load.
 */
#include "app/features/sharing/presentation/home_family_screen_state.h"

#include <exception>
#include <optional>

#include "app/core/screen_action.h"
#include "app/features/sharing/data/sharing_access_api.h"
#include "app/shared/services/api_response.h"

namespace casoru {

HomeFamilyScreenState::HomeFamilyScreenState(QObject* parent)
    : QObject(parent),
      model_(new RowListModel({QStringLiteral("homeId"), QStringLiteral("name"), QStringLiteral("role")},
                              QStringLiteral("homeId"), this))
{}

void HomeFamilyScreenState::componentComplete()
{
    if (autoLoad_)
        load();
}

QString HomeFamilyScreenState::roleLabel(const QString& role)
{
    // Only the first letter is changed: " owner " gives "Owner", "coOwner" gives "CoOwner", and
    // blanks alone give "Member".
    const QString r = role.trimmed();
    if (r.isEmpty())
        return QStringLiteral("Member");
    return r.left(1).toUpper() + r.mid(1);
}

void HomeFamilyScreenState::load()
{
    startScreenAction<HomeFamilyScreenState>(this, QStringLiteral("homeFamily.load"), &doLoad);
}

QCoro::Task<> HomeFamilyScreenState::loadNow()
{
    return doLoad(QPointer(this));
}

QCoro::Task<> HomeFamilyScreenState::doLoad(QPointer<HomeFamilyScreenState> self)
{
    if (!self)
        co_return;
    self->loading_ = true;
    self->error_.clear();
    emit self->changed();
    std::optional<QList<Home>> homes;
    QString failure;
    try {
        homes = co_await SharingAccessApi::myHomes();
    } catch (const ApiException& e) {
        failure = e.message().isEmpty() ? e.toString() : e.message();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    if (homes) {
        self->homes_ = std::move(*homes);
        QList<QVariantMap> rows;
        for (int i = 0; i < self->homes_.size(); ++i) {
            const Home& h = self->homes_[i];
            // The index in front keeps row keys distinct even when two homes share an id or have
            // none: "0|h1" and "1|h1". Whoever reads homeId from a row gets this prefixed form,
            // not the bare id.
            rows.append({{QStringLiteral("homeId"), QString::number(i) + QLatin1Char('|') + h.id},
                         {QStringLiteral("name"), h.name.isEmpty() ? QStringLiteral("Home") : h.name},
                         {QStringLiteral("role"), roleLabel(h.role)}});
        }
        self->model_->setRows(std::move(rows));
    } else {
        // The homes of an earlier load stay in place beside the error.
        self->error_ = failure;
    }
    self->loading_ = false;
    emit self->changed();
}

}  // namespace casoru
