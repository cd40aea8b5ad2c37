#pragma once
// A fresh process state for link and sign-in tests: a virtual clock, private
// folders with their own preferences, an in-memory secure store, a notice host
// and an environment whose web hosts are known. The link service and the
// one-time sign-in values start clean.

#include <QObject>
#include <QString>
#include <QTemporaryDir>

#include <memory>

#include "tests/support/virtual_clock.h"

namespace casoru {
class MemorySecureStore;
}

namespace casoru::testing {

class LinkTestEnv {
public:
    LinkTestEnv();
    ~LinkTestEnv();

    // apiBase: the API base to install ("https://…"); empty keeps a dummy one.
    void start(const QString& apiBase = {});
    void stop();

    VirtualClock& clock() { return *clock_; }
    MemorySecureStore& secrets() { return *secrets_; }
    QString webHost() const { return QStringLiteral("web.casoru.test"); }
    QString stagingWebHost() const { return QStringLiteral("staging-web.casoru.test"); }
    QString root() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    std::unique_ptr<VirtualClock> clock_;
    MemorySecureStore* secrets_ = nullptr;
    QObject noticeHost_;
    bool started_ = false;
};

}  // namespace casoru::testing
