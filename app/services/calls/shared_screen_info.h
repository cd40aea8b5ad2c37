#pragma once
// What remote control needs to know of this side's own screen share: whether
// the picture goes to a given peer, and where the shared source lies on the
// primary screen, so that the peer's pointer positions over that picture land
// inside it. The default shares nothing; the call engine's share
// (CallSharedScreen) gives the real answers.

#include <QRectF>
#include <QString>

#include <optional>

namespace casoru {

class SharedScreenInfo {
public:
    virtual ~SharedScreenInfo() = default;
    // This side sends its screen (or a window of it) to peerId now.
    virtual bool sharingTo(const QString& peerId) const
    {
        Q_UNUSED(peerId);
        return false;
    }
    // The shared source's rectangle in fractions of the primary screen
    // ((0, 0, 1, 1): the whole primary screen); nothing when it is not known
    // (the shared window has gone), and no pointer input is placed then.
    virtual std::optional<QRectF> sharedRect() const { return QRectF(0, 0, 1, 1); }
};

}  // namespace casoru
