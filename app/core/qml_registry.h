#pragma once
// Types register themselves with QML from their own file, so no central list
// has to know every screen. The registrations run when the first QML engine
// is created (see registerQmlTypes).

#include <functional>

namespace casoru {

class QmlRegistry {
public:
    static bool add(std::function<void()> registration);
    // Runs every registration once; later calls do nothing.
    static void registerAll();
};

}  // namespace casoru

#define CASORU_QML_CONCAT_(a, b) a##b
#define CASORU_QML_CONCAT(a, b) CASORU_QML_CONCAT_(a, b)
// Usage, in a .cpp file: CASORU_REGISTER_QML([] { qmlRegisterType<X>("Casoru", 1, 0, "X"); });
#define CASORU_REGISTER_QML(fn) \
    namespace { \
    [[maybe_unused]] const bool CASORU_QML_CONCAT(casoruQmlRegistered_, __LINE__) = ::casoru::QmlRegistry::add(fn); \
    }
