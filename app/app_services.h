#pragma once
// The application's composition root: the one object that knows every
// service living as long as the application, how each is made and what it is
// handed. Start-up builds one before anything else and keeps it until the
// window is gone; each test builds a fresh one (tests/support/test_main.cpp).
//
// While it lives, its registry is the current one (ServiceRegistry::current()),
// through which the lower layers reach their services without knowing this
// layer. A service is made on first use, after the services it uses, and the
// root destroys them in the reverse order of making. Building a root inside
// another (a test inside the test program's own) makes the inner one current
// until it goes.

#include <memory>

#include "app/core/service_registry.h"

namespace casoru {

class AppServices {
public:
    AppServices();
    ~AppServices();
    AppServices(const AppServices&) = delete;
    AppServices& operator=(const AppServices&) = delete;

    ServiceRegistry& registry() { return *registry_; }

    // Ends the work still waiting on this root's services: open requests are
    // aborted and open link questions answered no, each waiting coroutine
    // resuming (and running to its end or its next wait) before this returns.
    // The root does it before its services go; a caller that can still run
    // the event loop (the test programs) does it earlier too, so that what
    // those coroutines wait for next also ends while the root is there.
    void endOpenWork();

private:
    void provideServices();

    std::unique_ptr<ServiceRegistry> registry_;
    ServiceRegistry* previousRegistry_ = nullptr;
};

}  // namespace casoru
