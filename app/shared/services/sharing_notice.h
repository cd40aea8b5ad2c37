#pragma once
// Told whenever this computer's user changes whom a device or camera is
// shared with, so that whoever serves those devices here (the camera host)
// checks again, at once, the viewers it lets in.
//
//   SharingNotice::instance().announce(sharedUserId);    // after a save or a revoke
//   connect(&SharingNotice::instance(), &SharingNotice::sharesChanged, ...);

#include <QObject>
#include <QString>

namespace casoru {

class SharingNotice : public QObject {
    Q_OBJECT
public:
    // The running root's notice.
    static SharingNotice& instance();

    void announce(const QString& sharedUserId) { emit sharesChanged(sharedUserId); }

signals:
    // The shares of this user (the person shared with) changed.
    void sharesChanged(const QString& sharedUserId);
};

}  // namespace casoru
