/*
 * Hands out the one SharingNotice that lives in the current service registry's state.
 */
#include "app/shared/services/sharing_notice.h"

#include "app/core/service_registry.h"

namespace casoru {

namespace {

struct SharingNoticeState {
    SharingNotice notice;
};

}  // namespace

SharingNotice& SharingNotice::instance()
{
    return ServiceRegistry::current().state<SharingNoticeState>().notice;
}

}  // namespace casoru
