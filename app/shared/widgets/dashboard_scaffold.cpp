#include "app/shared/widgets/dashboard_scaffold.h"

#include <QQmlEngine>

#include "app/core/clock.h"
#include "app/core/spawn.h"
#include "app/services/call_push_bridge.h"
#include "app/shared/services/account_store.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/services/user_service.h"

namespace casoru {

// --- frame -------------------------------------------------------------------

bool DashboardScaffoldState::backVisible(bool hideBack, bool showBack, bool canPop)
{
    if (hideBack)
        return false;
    return showBack || canPop;
}

void DashboardScaffoldState::refresh()
{
    if (refreshing_)
        return;
    refreshing_ = true;
    emit refreshingChanged();
    UserService::clearCachedProfile();
    Clock::singleShot(kRefreshMs, this, [this] {
        refreshing_ = false;
        emit refreshingChanged();
        emit refreshFinished();
    });
}

// --- call status -------------------------------------------------------------

CallStatusActionState::CallStatusActionState(QObject* parent) : QObject(parent)
{
    CallManager& m = CallManager::instance();
    shown_ = shouldShow(m.phase(), m.pendingOffer().has_value());
    video_ = showsVideo(m.phase(), m.pendingOffer().has_value(), m.incomingOfferHasVideo(), m.isVideoCall());
    connect(&m, &CallManager::changed, this, &CallStatusActionState::onManagerUpdate);
}

bool CallStatusActionState::shouldShow(CallPhase phase, bool offerPending)
{
    switch (phase) {
    case CallPhase::calling:
    case CallPhase::connecting:
    case CallPhase::inCall: return true;
    case CallPhase::idle:
    case CallPhase::ringing: return offerPending;
    }
    return false;
}

bool CallStatusActionState::showsVideo(CallPhase phase, bool offerPending, bool offerHasVideo, bool videoCall)
{
    if (offerPending && offerHasVideo)
        return true;
    const bool active = phase == CallPhase::calling || phase == CallPhase::connecting || phase == CallPhase::inCall;
    return active && videoCall;
}

void CallStatusActionState::onManagerUpdate()
{
    CallManager& m = CallManager::instance();
    const bool video = showsVideo(m.phase(), m.pendingOffer().has_value(), m.incomingOfferHasVideo(), m.isVideoCall());
    if (video != video_) {
        video_ = video;
        emit videoChanged();
    }
    const bool show = shouldShow(m.phase(), m.pendingOffer().has_value());
    if (show == shown_)
        return;
    shown_ = show;
    emit shownChanged();
}

void CallStatusActionState::press()
{
    CallPushBridge::expandCall();
}

// --- account avatar ----------------------------------------------------------

AccountAvatarState::AccountAvatarState(QObject* parent) : QObject(parent) {}

void AccountAvatarState::componentComplete()
{
    if (started_)
        return;
    started_ = true;
    connect(&AccountStore::activeChanged(), &ActiveAccountNotifier::valueChanged, this,
            &AccountAvatarState::onActiveChanged);
    reload();
}

QString AccountAvatarState::initialsFor(const QString& firstName, const QString& lastName, const QString& userName)
{
    QString initials;
    const QString first = firstName.trimmed();
    const QString last = lastName.trimmed();
    if (!first.isEmpty())
        initials += first.at(0);
    if (!last.isEmpty())
        initials += last.at(0);
    if (initials.isEmpty() && !userName.isEmpty())
        initials = userName.at(0);
    return initials.toUpper();
}

void AccountAvatarState::reload()
{
    spawnGuarded(load(QPointer<AccountAvatarState>(this)), QStringLiteral("avatar.load"));
}

void AccountAvatarState::onActiveChanged(const QString& userId)
{
    const QString id = userId.trimmed();
    if (id.isEmpty() || id == userId_)
        return;
    reload();
}

QCoro::Task<> AccountAvatarState::load(QPointer<AccountAvatarState> self)
{
    // Any failure keeps what is shown; the avatar has nothing to tell the user.
    try {
        const SessionRecord session = co_await AuthStorage::read();
        const QString userId = session.userId.value_or(QString()).trimmed();
        if (userId.isEmpty() || !self)
            co_return;
        self->userId_ = userId;
        const UserProfile profile = co_await UserService::getById(userId);
        if (!self)
            co_return;
        self->initials_ = initialsFor(profile.firstName.value_or(QString()), profile.lastName.value_or(QString()),
                                      profile.userName.value_or(QString()));
        self->pictureUrl_ = profile.pictureUrl.value_or(QString());
        ++self->loads_;
        emit self->changed();
    } catch (...) {
    }
}

}  // namespace casoru
