// The symbols libapp.so exports: the host program resolves the first at
// start-up; a car's host starts the second instead.
#include "engine/app_entry.h"

#include <QStringList>

#include "app/main.h"

extern "C" __attribute__((visibility("default"))) int casoru_app_start(const CasoruAppStartInfo* info)
{
    if (!info || !info->window)
        return 2;
    QStringList args;
    for (int i = 0; i < info->argc; ++i)
        args << QString::fromUtf8(info->argv[i]);
    switch (casoru::startApplication(args, info->window, info->messenger)) {
    case casoru::StartResult::started: return 0;
    case casoru::StartResult::handedOver: return CASORU_APP_HANDED_OVER;
    case casoru::StartResult::failed: break;
    }
    return 1;
}

extern "C" __attribute__((visibility("default"))) int casoru_car_main(const CasoruAppStartInfo* info)
{
    if (!info)
        return 2;
    return casoru::carMain(info->messenger) == casoru::StartResult::started ? 0 : 1;
}
