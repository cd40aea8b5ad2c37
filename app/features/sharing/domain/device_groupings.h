#pragma once
// The sharing page's views over the loaded device rows: which rows the user
// owns and which others share with the user, the owned ones grouped by kind,
// the invite ticks of smart plugs and their sockets, the cards of the
// shared-with-me list and the share-usage banner. Everything here is a pure
// function of its arguments, so the page and its tests see one behaviour.
//
//   const DeviceGroupings g = DeviceGroupings::fromDevices(ownedDevices(rows, userId));
//   selection = setInviteExtensionSelection(selection, g.extensions.first(), true);

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

#include "app/features/sharing/data/sharing_models.h"

namespace casoru {

// One hub and the infrared devices it controls.
struct HubGroup {
    DeviceItem hub;
    QList<DeviceItem> devices;
};

struct DeviceGroupings {
    QList<HubGroup> hubGroups;
    QList<DeviceItem> extensions;
    QList<DeviceItem> temperatures;
    QList<DeviceItem> cameras;
    QList<DeviceItem> irDevices;  // every infrared device, also those under a hub
    QList<DeviceItem> safetyDetectors;
    QList<DeviceItem> covers;

    // Each group in list order. Per-socket rows and devices of a kind the page
    // does not know are in no group.
    static DeviceGroupings fromDevices(const QList<DeviceItem>& devices);
};

// The id without "{" and "}", trimmed and lower-cased.
QString normalizeSharingUserId(const QString& id);
// The rows without an owner or owned by the user, in load order.
QList<DeviceItem> ownedSharingDevices(const QList<DeviceItem>& devices, const QString& userId);
// The rows the user may use through a share, or owned by someone else.
QList<DeviceItem> sharedWithMeDevices(const QList<DeviceItem>& devices, const QStringList& accessibleIds,
                                      const QString& userId);

// "Network Camera", "Local Camera", "IoT Camera", "" for none, else the
// lower-cased kind itself (not trimmed: " local" is no known kind).
QString cameraTypeLabel(const std::optional<QString>& cameraType);

// The invite ticks, id to ticked, in the order the ids were first set.
using InviteSelection = QList<QPair<QString, bool>>;
enum class TriState { Unticked, Mixed, Ticked };

bool inviteTicked(const InviteSelection& selection, const QString& id);
InviteSelection setInviteTick(InviteSelection selection, const QString& id, bool ticked);
// A plug with socket ids: ticked when all of them are, mixed when some are;
// a plug whose sockets carry no ids reads its own tick.
TriState inviteExtensionValue(const InviteSelection& selection, const DeviceItem& plug);
// Sets the socket's tick, then the plug's own tick to whether every socket is.
InviteSelection toggleInviteSocket(InviteSelection selection, const DeviceItem& plug, const QString& socketId,
                                   bool selected);
// Sets the plug's tick and every socket's.
InviteSelection setInviteExtensionSelection(InviteSelection selection, const DeviceItem& plug, bool selected);

// One card of the shared-with-me list.
struct SharedWithMeCard {
    QString deviceId;
    QString title;
    QStringList lines;  // the secondary lines, the owner's last
    bool operator==(const SharedWithMeCard&) const = default;
};
// The plugs, then every other kind, then the socket rows whose socket no
// listed plug holds. Each card ends with "Owner: " and the owner's e-mail, or
// the raw owner id when the owner map does not know it.
QList<SharedWithMeCard> sharedWithMeCards(const QList<DeviceItem>& sharedWithMe,
                                          const QMap<QString, QString>& ownerMap);

// The usage banner, or none while the limit is unknown (below 0).
struct UsageBanner {
    enum class Tone { Danger, Warning, Secondary };
    QString text;
    Tone tone = Tone::Secondary;
    bool full = false;  // the limit is reached
    bool operator==(const UsageBanner&) const = default;
};
std::optional<UsageBanner> sharingUsageBanner(int used, int limit, const QString& planKey);

}  // namespace casoru
