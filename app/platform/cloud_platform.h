#pragma once
// The cloud app platform (project identity, analytics switch). The desktop
// has no cloud SDK: the platform "comes up" with the project id of the
// configuration file, and has no analytics to switch.

#include <QString>
#include <stdexcept>

#include <qcoro/qcorotask.h>

namespace casoru {

class CloudPlatformError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class CloudPlatform {
public:
    static CloudPlatform& instance();

    // Answers the default app's project id; throws CloudPlatformError when
    // no project is configured.
    QCoro::Task<QString> initialize();
    bool isInitialized() const { return initialized_; }
    QString projectId() const { return projectId_; }

    // Analytics collection: recorded, but nothing collects on the desktop.
    void setAnalyticsCollectionEnabled(bool enabled) { analyticsEnabled_ = enabled; }
    bool analyticsCollectionEnabled() const { return analyticsEnabled_; }

    void resetForTest();

private:
    bool initialized_ = false;
    bool analyticsEnabled_ = false;
    QString projectId_;
};

}  // namespace casoru
