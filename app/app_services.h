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

private:
    void provideServices();

    std::unique_ptr<ServiceRegistry> registry_;
    ServiceRegistry* previousRegistry_ = nullptr;
};

}  // namespace casoru
