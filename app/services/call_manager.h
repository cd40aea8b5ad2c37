#pragma once
// The one call engine every call screen watches. This build has no call hub
// client yet: the engine stays idle, and initialising it only registers its
// observers once.

#include <QObject>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

namespace casoru {

enum class CallPhase { idle, calling, ringing, connecting, inCall };

// A pending incoming one-to-one offer.
struct IncomingCallOffer {
    QString callId;
    QString callerId;
    QString callerName;
    QString sdp;
};

class CallManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(int phase READ phaseIndex NOTIFY changed)
public:
    static CallManager& instance();

    CallPhase phase() const { return phase_; }
    int phaseIndex() const { return static_cast<int>(phase_); }
    const std::optional<IncomingCallOffer>& pendingOffer() const { return pendingOffer_; }
    bool isVideoCall() const { return video_; }
    // True when the pending offer's session description has a video section.
    bool incomingOfferHasVideo() const;

    // Registers the lifecycle observer once and connects the call hub of the
    // signed-in account (none in this build).
    QCoro::Task<> initialize();
    // Drops the call hub so the next initialize connects for the new account.
    QCoro::Task<> reconnectForAccountSwitch();

    bool isInitialized() const { return initialized_; }
    int initializeCount() const { return initializeCalls_; }

signals:
    void changed();

private:
    using QObject::QObject;
    CallPhase phase_ = CallPhase::idle;
    std::optional<IncomingCallOffer> pendingOffer_;
    bool video_ = false;
    bool initialized_ = false;
    bool hubConnected_ = false;
    int initializeCalls_ = 0;
};

}  // namespace casoru
