/*
 * Collects registration callbacks and runs them once, in the order they were added.
 */
#include "app/core/qml_registry.h"

#include <vector>

namespace casoru {
namespace {

// Being local to the function, the list exists by the first add(), even during static
// initialisation.
std::vector<std::function<void()>>& registrations()
{
    static std::vector<std::function<void()>> list;
    return list;
}

bool& done()
{
    static bool flag = false;
    return flag;
}

}  // namespace

bool QmlRegistry::add(std::function<void()> registration)
{
    registrations().push_back(std::move(registration));
    return true;
}

void QmlRegistry::registerAll()
{
    if (done())
        return;
    done() = true;
    for (const auto& r : registrations())
        r();
}

}  // namespace casoru
