#include "app/shared/utils/time_zone_name.h"

#include <QTimeZone>

#include "app/core/clock.h"

namespace casoru {

QString localTimeZoneName()
{
    return QTimeZone::systemTimeZone().abbreviation(Clock::instance().now());
}

}  // namespace casoru
