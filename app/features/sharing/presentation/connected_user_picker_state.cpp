/*
 * Fetches the connected people through ConnectionsApi and keeps them twice, in the same order: as
 * records in connections_ and as rows in the model. That shared order lets pick() turn a row
 * number straight into a person, so doLoad() fills both together. changed() brackets a load, once
 * when loading starts and once when it ends.
 */
#include "app/features/sharing/presentation/connected_user_picker_state.h"

#include <algorithm>
#include <optional>

#include "app/core/screen_action.h"

namespace casoru {

ConnectedUserPickerState::ConnectedUserPickerState(QObject* parent)
    : QObject(parent),
      model_(new RowListModel(
          {QStringLiteral("userId"), QStringLiteral("email"), QStringLiteral("name"), QStringLiteral("pictureUrl")},
          QStringLiteral("userId"), this))
{}

void ConnectedUserPickerState::componentComplete()
{
    if (autoLoad_)
        load();
}

void ConnectedUserPickerState::load()
{
    startScreenAction<ConnectedUserPickerState>(this, QStringLiteral("connectedUserPicker.load"), &doLoad);
}

QCoro::Task<> ConnectedUserPickerState::loadNow()
{
    return doLoad(QPointer(this));
}

void ConnectedUserPickerState::pick(int row)
{
    // A row outside the current list is ignored: with 3 people, rows 0 to 2 report someone, while
    // -1 and 3 do nothing.
    if (row < 0 || row >= connections_.size())
        return;
    const ConnectionUser& u = connections_[row].user;
    emit picked(u.userId, u.email.value_or(QString()));
}

QCoro::Task<> ConnectedUserPickerState::doLoad(QPointer<ConnectedUserPickerState> self)
{
    if (!self)
        co_return;
    self->loading_ = true;
    emit self->changed();
    std::optional<QList<ConnectionListItem>> listed;
    try {
        listed = co_await ConnectionsApi::list(QStringLiteral("connected"));
    } catch (const std::exception&) {
        // No message: the picker simply offers nobody.
    }
    // The picker may have been closed during the request; the pointer then reads null and no
    // member may be touched.
    if (!self)
        co_return;
    if (listed) {
        QList<ConnectionListItem> kept;
        QList<QVariantMap> rows;
        for (const ConnectionListItem& c : *listed) {
            // Listed once per person: the row key is the user id.
            if (c.user.userId.isEmpty() || std::any_of(kept.begin(), kept.end(), [&](const ConnectionListItem& k) {
                    return k.user.userId == c.user.userId;
                }))
                continue;
            // The first entry wins: ids a, b, a give two rows, a and b.
            kept.append(c);
            rows.append({{QStringLiteral("userId"), c.user.userId},
                         {QStringLiteral("email"), c.user.email.value_or(QString())},
                         {QStringLiteral("name"), c.user.displayName()},
                         {QStringLiteral("pictureUrl"), c.user.pictureUrl.value_or(QString())}});
        }
        self->connections_ = std::move(kept);
        self->model_->setRows(std::move(rows));
    }
    self->loading_ = false;
    emit self->changed();
}

}  // namespace casoru
