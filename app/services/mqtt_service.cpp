#include "app/services/mqtt_service.h"

namespace casoru {

MqttService& MqttService::instance()
{
    static MqttService* s = new MqttService();
    return *s;
}

QCoro::Task<> MqttService::connect()
{
    wanted_ = true;
    co_return;
}

QCoro::Task<> MqttService::disconnect()
{
    wanted_ = false;
    retries_ = 0;
    co_return;
}

}  // namespace casoru
