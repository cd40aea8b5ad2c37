#pragma once
// Serving AI to the user's other devices from this computer. Start-up resumes
// hosting when the user enabled it (preference "ai_host_enabled") and then
// registers this computer's inventory. The hosting session itself (hub,
// engines, MCP server) belongs to the AI host feature; until it is built,
// resuming records that hosting is wanted and reports that it cannot start.

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace casoru {

class HostDiscovery;

class AiHostService : public QObject {
    Q_OBJECT
public:
    static AiHostService& instance();
    ~AiHostService() override;

    // The preference "ai_host_enabled", no when absent.
    bool isEnabled() const;
    // The preference "ai_host_device_id", or an empty text; never creates it.
    QString currentDeviceId() const;

    QCoro::Task<> resumeIfEnabled();
    // Registers the inventory when the on-device AI switch is on and the host
    // has a connection.
    QCoro::Task<> registerInventoryIfPossible();
    QCoro::Task<> stop();

    bool isConnected() const { return connected_; }
    bool hostingWanted() const { return wanted_; }
    int inventoryRegistrations() const { return registrations_; }
    // Every ask to register, whether or not it could.
    int inventoryRequests() const { return requests_; }

    // What this computer can serve; made on first use.
    HostDiscovery& discovery();

private:
    using QObject::QObject;
    // Shared: its deleter is fixed where it is made, so the inherited
    // constructors need not see the type.
    std::shared_ptr<HostDiscovery> discovery_;
    bool connected_ = false;
    bool wanted_ = false;
    int registrations_ = 0;
    int requests_ = 0;
};

}  // namespace casoru
