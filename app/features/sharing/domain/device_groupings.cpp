/*
 * Sorts device rows for the sharing page and works out its invite ticks, cards and usage banner.
 * Ownership is decided by comparing user ids through normalizeSharingUserId, so two spellings of
 * one id match. Invite ticks sit in a list that is passed in by value and handed back changed,
 * with every write going through setInviteTick. The state shown for a plug is derived from the
 * ticks of the ids that sharingSocketIds gives, and falls back to the plug's own tick when there
 * are none.
 */
#include "app/features/sharing/domain/device_groupings.h"

#include <QSet>

#include "app/features/sharing/domain/sharing_load.h"

namespace casoru {

DeviceGroupings DeviceGroupings::fromDevices(const QList<DeviceItem>& devices)
{
    DeviceGroupings g;
    for (const DeviceItem& d : devices) {
        const QString& t = d.type;
        if (t == u"hub") {
            HubGroup group{d, {}};
            // Goes through the whole list again for each hub, so an infrared row is found whether
            // it stands before or after its hub. The controller id is compared exactly, without
            // the normalizing that user ids get.
            for (const DeviceItem& ir : devices) {
                if (ir.type == u"ir" && ir.controllerId && *ir.controllerId == d.deviceId)
                    group.devices << ir;
            }
            g.hubGroups << std::move(group);
        } else if (t == u"extension") {
            g.extensions << d;
        } else if (t == u"temperature") {
            g.temperatures << d;
        } else if (t == u"camera") {
            g.cameras << d;
        } else if (t == u"ir") {
            g.irDevices << d;
        } else if (t == u"flamedetector" || t == u"gasdetector" || t == u"smokedetector") {
            g.safetyDetectors << d;
        } else if (t == u"curtain" || t == u"garagedoor" || t == u"window" || t == u"doorrail" || t == u"blind") {
            g.covers << d;
        }
    }
    return g;
}

QString normalizeSharingUserId(const QString& id)
{
    QString out = id;
    // Trimming comes after the braces are gone so that spaces inside them go too: "{ AB12 }"
    // becomes " AB12 " and then "ab12".
    out.remove(QLatin1Char('{')).remove(QLatin1Char('}'));
    return out.trimmed().toLower();
}

QList<DeviceItem> ownedSharingDevices(const QList<DeviceItem>& devices, const QString& userId)
{
    const QString me = normalizeSharingUserId(userId);
    QList<DeviceItem> out;
    for (const DeviceItem& d : devices) {
        if (d.ownerUserId.isEmpty() || normalizeSharingUserId(d.ownerUserId) == me)
            out << d;
    }
    return out;
}

QList<DeviceItem> sharedWithMeDevices(const QList<DeviceItem>& devices, const QStringList& accessibleIds,
                                      const QString& userId)
{
    const QString me = normalizeSharingUserId(userId);
    // Device ids are matched exactly as given, unlike user ids. A row without an owner gets in
    // only through this set, and a row of the user's own that the set lists is answered here as
    // well as by ownedSharingDevices.
    const QSet<QString> accessible(accessibleIds.begin(), accessibleIds.end());
    QList<DeviceItem> out;
    for (const DeviceItem& d : devices) {
        if (accessible.contains(d.deviceId) ||
            (!d.ownerUserId.isEmpty() && normalizeSharingUserId(d.ownerUserId) != me))
            out << d;
    }
    return out;
}

QString cameraTypeLabel(const std::optional<QString>& cameraType)
{
    const QString kind = cameraType.value_or(QString()).toLower();
    if (kind == u"local")
        return QStringLiteral("Local Camera");
    if (kind == u"iot")
        return QStringLiteral("IoT Camera");
    if (kind == u"ip" || kind == u"network")
        return QStringLiteral("Network Camera");
    return kind;
}

// An id that was never set reads as unticked, the same as one set to false.
bool inviteTicked(const InviteSelection& selection, const QString& id)
{
    for (const auto& [key, on] : selection) {
        if (key == id)
            return on;
    }
    return false;
}

InviteSelection setInviteTick(InviteSelection selection, const QString& id, bool ticked)
{
    // The binding refers into this function's own copy, so the tick changes in place and the entry
    // keeps its position. Unticking stores false and does not remove the entry.
    for (auto& [key, on] : selection) {
        if (key == id) {
            on = ticked;
            return selection;
        }
    }
    selection.append({id, ticked});
    return selection;
}

namespace {

// No ids answers false; with true, toggleInviteSocket would tick a plug that has no socket ids.
bool allTicked(const InviteSelection& selection, const QStringList& ids)
{
    if (ids.isEmpty())
        return false;
    for (const QString& id : ids) {
        if (!inviteTicked(selection, id))
            return false;
    }
    return true;
}

bool anyTicked(const InviteSelection& selection, const QStringList& ids)
{
    for (const QString& id : ids) {
        if (inviteTicked(selection, id))
            return true;
    }
    return false;
}

}  // namespace

// With sockets a and b and only a ticked the answer is Mixed, even if the plug's own id is ticked,
// because that tick is not read once there are socket ids.
TriState inviteExtensionValue(const InviteSelection& selection, const DeviceItem& plug)
{
    const QStringList sockets = sharingSocketIds(plug);
    if (sockets.isEmpty())
        return inviteTicked(selection, plug.deviceId) ? TriState::Ticked : TriState::Unticked;
    if (allTicked(selection, sockets))
        return TriState::Ticked;
    return anyTicked(selection, sockets) ? TriState::Mixed : TriState::Unticked;
}

InviteSelection toggleInviteSocket(InviteSelection selection, const DeviceItem& plug, const QString& socketId,
                                   bool selected)
{
    const QStringList sockets = sharingSocketIds(plug);
    // The socket's tick must be set before allTicked looks, or the plug would follow the old
    // state. With a ticked and b not, ticking b ticks the plug as well; unticking a afterwards
    // unticks the plug and leaves b ticked.
    selection = setInviteTick(std::move(selection), socketId, selected);
    // Worked out in its own statement because the next one moves selection away.
    const bool all = allTicked(selection, sockets);
    return setInviteTick(std::move(selection), plug.deviceId, all);
}

InviteSelection setInviteExtensionSelection(InviteSelection selection, const DeviceItem& plug, bool selected)
{
    selection = setInviteTick(std::move(selection), plug.deviceId, selected);
    for (const QString& id : sharingSocketIds(plug))
        selection = setInviteTick(std::move(selection), id, selected);
    return selection;
}

QList<SharedWithMeCard> sharedWithMeCards(const QList<DeviceItem>& sharedWithMe, const QMap<QString, QString>& ownerMap)
{
    // Looks the owner up by the id as it stands, not normalized, so the map's keys must be spelled
    // like the rows' owner ids.
    const auto ownerLine = [&ownerMap](const DeviceItem& d) {
        const auto it = ownerMap.constFind(d.ownerUserId);
        return QStringLiteral("Owner: ") + (it != ownerMap.cend() ? *it : d.ownerUserId);
    };
    QList<SharedWithMeCard> cards;
    // Filled by the first pass and read by the third, so the plugs must be gone through before the
    // socket rows.
    QSet<QString> socketsOnPlugs;
    for (const DeviceItem& d : sharedWithMe) {
        if (d.type != u"extension")
            continue;
        SharedWithMeCard card{d.deviceId, d.deviceName, {}};
        QStringList labels;
        for (const DeviceSocket& s : d.sockets) {
            socketsOnPlugs.insert(s.id);
            // A nameless socket shows its id, and one with neither is left out: a socket named
            // Lamp and a nameless one with id b give "Sockets: Lamp, b".
            const QString label = s.name.isEmpty() ? s.id : s.name;
            if (!label.isEmpty())
                labels << label;
        }
        if (!d.sockets.isEmpty())
            card.lines << QStringLiteral("Sockets: ") + labels.join(QStringLiteral(", "));
        card.lines << ownerLine(d);
        cards << std::move(card);
    }
    for (const DeviceItem& d : sharedWithMe) {
        if (d.type == u"extension" || d.type == u"socket")
            continue;
        SharedWithMeCard card{d.deviceId, d.deviceName, {}};
        if (d.type == u"camera") {
            const QString label = cameraTypeLabel(d.cameraType);
            if (!label.isEmpty())
                card.lines << QStringLiteral("Type: ") + label;
        }
        card.lines << ownerLine(d);
        cards << std::move(card);
    }
    for (const DeviceItem& d : sharedWithMe) {
        if (d.type != u"socket" || socketsOnPlugs.contains(d.deviceId))
            continue;
        cards << SharedWithMeCard{d.deviceId, d.deviceName, {ownerLine(d)}};
    }
    return cards;
}

std::optional<UsageBanner> sharingUsageBanner(int used, int limit, const QString& planKey)
{
    if (limit < 0)
        return std::nullopt;
    const QString plan = planKey.isEmpty() ? QStringLiteral("Free") : planKey.left(1).toUpper() + planKey.mid(1);
    // A limit of 0 lands here even when nothing is used, since 0 >= 0.
    if (used >= limit) {
        return UsageBanner{
            QStringLiteral("You've shared with all %1 people on the %2 plan. Upgrade to share with more.")
                .arg(limit)
                .arg(plan),
            UsageBanner::Tone::Danger, true};
    }
    // The difference is at least 1 here, so the warning means exactly one place is left: with a
    // limit of 5, 4 used warns and 3 does not.
    const UsageBanner::Tone tone = limit - used <= 1 ? UsageBanner::Tone::Warning : UsageBanner::Tone::Secondary;
    return UsageBanner{QStringLiteral("Sharing with %1 of %2 people (%3 plan).").arg(used).arg(limit).arg(plan), tone,
                       false};
}

}  // namespace casoru
