#pragma once
// Whether the settings screens offer a device's owner controls. A device
// counts as the user's own unless its record names someone else as its
// owner: the backend decides what a shared user may change, so a record
// without an owner (hubs and some sensor kinds give none) loses nothing.
// The Configuration list and the device settings screen use this one rule.

#include <QString>

namespace casoru {

inline bool ownsDevice(const QString& recordOwnerId, const QString& userId)
{
    return recordOwnerId.isEmpty() || recordOwnerId == userId;
}

}  // namespace casoru
