/*
 * Edits a person's list of device ids and arranges people and devices for display. A plug and its
 * sockets are separate ids in the same list, so the plug edits change both, while the value shown
 * for a plug with socket ids is read from the sockets alone. Those ids come from sharingSocketIds,
 * which leaves out empty ones, so a plug that has sockets may still count as having none.
 */
#include "app/features/sharing/domain/person_edits.h"

#include <QSet>

#include "app/features/sharing/domain/sharing_load.h"

namespace casoru {
namespace {

void editsAppendMissing(QStringList& ids, const QString& id)
{
    if (!ids.contains(id))
        ids.append(id);
}

// An empty wanted list answers false, so a plug without socket ids is not taken for fully
// selected.
bool editsHoldsAll(const QStringList& ids, const QStringList& wanted)
{
    for (const QString& id : wanted) {
        if (!ids.contains(id))
            return false;
    }
    return !wanted.isEmpty();
}

}  // namespace

QStringList PersonEdits::togglePersonDevice(QStringList ids, const QString& deviceId, bool selected)
{
    if (selected)
        editsAppendMissing(ids, deviceId);
    else
        ids.removeOne(deviceId);
    return ids;
}

QStringList PersonEdits::togglePersonSocket(QStringList ids, const DeviceItem& plug, const QString& socketId,
                                            bool selected)
{
    const QStringList sockets = sharingSocketIds(plug);
    // The socket changes first because the check below must see the new list. From {p, a, b},
    // removing a leaves {p, b}; b alone is not every socket, so p goes too and {b} is returned.
    ids = togglePersonDevice(std::move(ids), socketId, selected);
    if (editsHoldsAll(ids, sockets))
        editsAppendMissing(ids, plug.deviceId);
    else
        ids.removeOne(plug.deviceId);
    return ids;
}

QStringList PersonEdits::setPersonExtensionSelection(QStringList ids, const DeviceItem& plug, bool selected)
{
    const QStringList sockets = sharingSocketIds(plug);
    if (selected) {
        editsAppendMissing(ids, plug.deviceId);
        for (const QString& id : sockets)
            editsAppendMissing(ids, id);
    } else {
        ids.removeOne(plug.deviceId);
        // Each copy of a socket id has to go, since one left behind would keep
        // personExtensionValue from answering Unticked.
        for (const QString& id : sockets)
            ids.removeAll(id);
    }
    return ids;
}

TriState PersonEdits::personExtensionValue(const QStringList& ids, const DeviceItem& plug)
{
    const QStringList sockets = sharingSocketIds(plug);
    if (sockets.isEmpty())
        return ids.contains(plug.deviceId) ? TriState::Ticked : TriState::Unticked;
    if (editsHoldsAll(ids, sockets))
        return TriState::Ticked;
    for (const QString& id : sockets) {
        if (ids.contains(id))
            return TriState::Mixed;
    }
    return TriState::Unticked;
}

QMap<QString, bool> PersonEdits::toggleUserOpen(QMap<QString, bool> open, const QString& personKey)
{
    open[personKey] = !open.value(personKey, false);
    return open;
}

bool PersonEdits::personChanged(const QStringList& ids, const QStringList& saved)
{
    // With equal sizes, order does not matter: {b, a} against a saved {a, b} is unchanged, while
    // {a, c} is changed because of c.
    if (ids.size() != saved.size())
        return true;
    const QSet<QString> baseline(saved.cbegin(), saved.cend());
    for (const QString& id : ids) {
        if (!baseline.contains(id))
            return true;
    }
    return false;
}

QList<PeopleGroup> PersonEdits::peopleByLabel(const QList<SharedPerson>& people)
{
    QList<PeopleGroup> groups;
    // People are added by rising index, so a repeat of one person under a label can only be the
    // last entry, and comparing with last() is enough.
    const auto add = [&groups](const QString& label, int person) {
        for (PeopleGroup& g : groups) {
            if (g.label == label) {
                // Twice in one group of the same name: one card is enough.
                if (g.people.isEmpty() || g.people.last() != person)
                    g.people.append(person);
                return;
            }
        }
        groups.append(PeopleGroup{label, {person}});
    };
    for (int i = 0; i < people.size(); ++i) {
        const SharedPerson& p = people[i];
        if (p.groups.isEmpty()) {
            add(QString(), i);
            continue;
        }
        for (const SharedPersonGroup& g : p.groups)
            add(g.groupName, i);
    }
    return groups;
}

QList<AccessDeviceRef> PersonEdits::sharedDeviceRefsFor(const SharedPerson& person, const QList<DeviceItem>& devices)
{
    QList<AccessDeviceRef> refs;
    for (const QString& id : person.deviceIds) {
        if (id.isEmpty())
            continue;
        // The id stands in as the name until a loaded row matches, and the first match ends the
        // search.
        QString name = id;
        for (const DeviceItem& d : devices) {
            if (d.deviceId == id) {
                name = d.deviceName;
                break;
            }
        }
        const auto level = person.deviceAccess.constFind(id);
        refs.append(AccessDeviceRef{
            id, name, level != person.deviceAccess.cend() ? level->accessLevel : QStringLiteral("control")});
    }
    return refs;
}

}  // namespace casoru
