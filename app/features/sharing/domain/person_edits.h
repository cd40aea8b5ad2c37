#pragma once
// The edits of one person's device set on the sharing page, and the views of
// the people section, as pure functions: each takes a copy of the set and
// answers the changed copy, so the person the edit started from is never
// touched and the page and its tests see one behaviour.
//
//   QStringList ids = person.deviceIds;
//   ids = PersonEdits::togglePersonSocket(std::move(ids), plug, QStringLiteral("a"), true);
//   people[i] = person.copyWith(ids);
//
// The set is a list in the order the ids were added; an id may in principle
// appear twice (a server may send it so), which is why removals say which
// occurrence they take.

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include "app/features/sharing/data/access_records.h"
#include "app/features/sharing/data/sharing_models.h"
#include "app/features/sharing/domain/device_groupings.h"

namespace casoru {

// The people under one label of the people section, by their index in the
// people list.
struct PeopleGroup {
    QString label;  // "" for people without a named group
    QList<int> people;
    bool operator==(const PeopleGroup&) const = default;
};

struct PersonEdits {
    // Selected appends the id unless present; otherwise removes its first
    // occurrence.
    static QStringList togglePersonDevice(QStringList ids, const QString& deviceId, bool selected);
    // Sets the socket as togglePersonDevice does, then makes the plug's own id
    // present exactly when the plug has socket ids and every one is present.
    static QStringList togglePersonSocket(QStringList ids, const DeviceItem& plug, const QString& socketId,
                                          bool selected);
    // Selected appends the plug's id, then each missing socket id in socket
    // order; otherwise removes the plug's first occurrence and every
    // occurrence of each socket id.
    static QStringList setPersonExtensionSelection(QStringList ids, const DeviceItem& plug, bool selected);
    // A plug without socket ids reads its own id; otherwise ticked when every
    // socket id is present, mixed when some are, unticked when none is.
    static TriState personExtensionValue(const QStringList& ids, const DeviceItem& plug);
    // The open flag of one card flipped; a missing one counts as closed.
    static QMap<QString, bool> toggleUserOpen(QMap<QString, bool> open, const QString& personKey);
    // Whether the set differs from the saved one, order aside: another length,
    // or an id the saved one lacks.
    static bool personChanged(const QStringList& ids, const QStringList& saved);

    // The labels in order of first appearance over the people (a person
    // without groups, or with a group of an empty name, counts for ""), each
    // with its people in list order; names are compared with case. A person
    // in several groups stands under each.
    static QList<PeopleGroup> peopleByLabel(const QList<SharedPerson>& people);

    // The person's non-empty device ids for the access sheets: the loaded
    // device's name (the id when it is not loaded) and the person's level
    // ("control" when none is recorded).
    static QList<AccessDeviceRef> sharedDeviceRefsFor(const SharedPerson& person, const QList<DeviceItem>& devices);
};

}  // namespace casoru
