#include "app/shared/utils/time_zone_name.h"

#include <QTimeZone>

namespace casoru {

QString localTimeZoneName()
{
    // Read at every call: the zone may change while the application runs.
    const QByteArray id = QTimeZone::systemTimeZoneId();
    return id.isEmpty() ? QStringLiteral("UTC") : QString::fromUtf8(id);
}

}  // namespace casoru
