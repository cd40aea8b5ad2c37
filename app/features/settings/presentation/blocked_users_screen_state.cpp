/*
 * Keeps the list of blocked people in step with the server and turns it into rows for QML. Loading
 * and unblocking run as coroutines that hold a QPointer to this object and test it again after the
 * await, because the page may have closed meanwhile. blocked_ and unblocking_ hold the state, and
 * rebuildRows() derives the model from them, so it has to run after either one changes.
 */
#include "app/features/settings/presentation/blocked_users_screen_state.h"

#include <QVariantMap>

#include <exception>

#include "app/core/row_list_model.h"
#include "app/core/spawn.h"
#include "app/observability/message_service.h"

namespace casoru {

// These names are the keys rebuildRows() writes into each row map, so a rename has to be made in
// both places.
BlockedUsersScreenState::BlockedUsersScreenState(QObject* parent)
    : QObject(parent),
      rows_(new RowListModel({QStringLiteral("userId"), QStringLiteral("label"), QStringLiteral("subtitle"),
                              QStringLiteral("initial"), QStringLiteral("pictureUrl"), QStringLiteral("busy")},
                             {}, this))
{}

QObject* BlockedUsersScreenState::rows() const
{
    return rows_;
}

QString BlockedUsersScreenState::initialOf(const QString& label)
{
    // Trimming first keeps a leading blank from becoming the initial: " ann" gives "A".
    const QString trimmed = label.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("?");
    // A character outside the basic plane is two code units: keep both.
    const int length = trimmed.at(0).isHighSurrogate() && trimmed.size() > 1 ? 2 : 1;
    return trimmed.left(length).toUpper();
}

QString BlockedUsersScreenState::subtitleOf(const BlockedUser& user)
{
    // Blanks around an address do not make it say more than the label.
    const QString email = user.email.trimmed();
    return !email.isEmpty() && email != user.label() ? email : QString();
}

void BlockedUsersScreenState::componentComplete()
{
    // QML calls this once the properties are set, so autoLoad: false is already in place; the
    // constructor would be too early to read it.
    if (autoLoad_)
        load();
}

void BlockedUsersScreenState::load()
{
    spawnGuarded(doLoad(QPointer(this)), QStringLiteral("blockedUsers.load"));
}

QCoro::Task<> BlockedUsersScreenState::loadNow()
{
    return doLoad(QPointer(this));
}

QCoro::Task<> BlockedUsersScreenState::doLoad(QPointer<BlockedUsersScreenState> self)
{
    if (!self)
        co_return;
    // A pull while a load runs starts over: only the latest answer counts.
    const int serial = ++self->loadSerial_;
    // An empty optional means loading, which is not the same as an empty list, so the rows vanish
    // until the answer arrives.
    self->blocked_.reset();
    self->errorText_.clear();
    self->rebuildRows();
    emit self->changed();
    std::optional<QList<BlockedUser>> loaded;
    try {
        loaded = co_await ModerationApi::blocked();
    } catch (const std::exception&) {
        loaded.reset();
    }
    if (!self || serial != self->loadSerial_)
        co_return;
    if (loaded) {
        self->blocked_ = std::move(*loaded);
    } else {
        // A failure also ends in an empty list: that turns loading() off and empty() on, and
        // emptyText() then gives the error instead of the "none blocked" text.
        self->blocked_ = QList<BlockedUser>();
        self->errorText_ = QString::fromUtf8(kLoadFailed);
    }
    self->rebuildRows();
    emit self->changed();
}

void BlockedUsersScreenState::unblock(const QString& userId)
{
    spawnGuarded(doUnblock(QPointer(this), userId), QStringLiteral("blockedUsers.unblock"));
}

QCoro::Task<> BlockedUsersScreenState::unblockNow(QString userId)
{
    return doUnblock(QPointer(this), std::move(userId));
}

QCoro::Task<> BlockedUsersScreenState::doUnblock(QPointer<BlockedUsersScreenState> self, QString userId)
{
    if (!self || self->unblocking_.contains(userId))
        co_return;
    // The id stands in as the name when the person is not in the list at this moment.
    QString label = userId;
    for (const BlockedUser& u : self->blocked())
        if (u.userId == userId) {
            label = u.label();
            break;
        }
    self->unblocking_.insert(userId);
    // Only the busy flag in the rows differs here; no property notified by changed() depends on
    // unblocking_.
    self->rebuildRows();
    bool done = false;
    try {
        done = co_await ModerationApi::unblock(userId);
    } catch (const std::exception&) {
        done = false;
    }
    if (!self)
        co_return;
    self->unblocking_.remove(userId);
    // A reload started during the await has reset blocked_, so there may be no list to remove the
    // person from.
    if (done && self->blocked_) {
        self->blocked_->removeIf([&userId](const BlockedUser& u) { return u.userId == userId; });
        MessageService::show(QStringLiteral("Unblocked %1.").arg(label));
    } else if (!done) {
        MessageService::show(QString::fromUtf8(kUnblockFailed));
    }
    self->rebuildRows();
    emit self->changed();
}

void BlockedUsersScreenState::rebuildRows()
{
    QList<QVariantMap> rows;
    // blocked() is empty while a load runs, which clears the model; busy is read from unblocking_
    // each time, so a reload does not lose it.
    for (const BlockedUser& u : blocked()) {
        const QString label = u.label();
        rows << QVariantMap{
            {QStringLiteral("userId"), u.userId},         {QStringLiteral("label"), label},
            {QStringLiteral("subtitle"), subtitleOf(u)},  {QStringLiteral("initial"), initialOf(label)},
            {QStringLiteral("pictureUrl"), u.pictureUrl}, {QStringLiteral("busy"), unblocking_.contains(u.userId)}};
    }
    rows_->setRows(std::move(rows));
}

}  // namespace casoru
