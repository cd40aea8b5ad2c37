#pragma once
// Permission layers whose answers a test scripts, for the states this
// desktop never reaches itself ("while in use", "permanently denied", a
// read that fails).

#include <stdexcept>

#include "app/platform/location_permission.h"
#include "app/platform/notification_permission.h"

namespace casoru::testing {

class ScriptedLocationPermission : public LocationPermission {
public:
    ScriptedLocationPermission() : LocationPermission([] { return true; }) {}
    bool serviceEnabled() override { return service; }
    Status status() override
    {
        if (fails)
            throw std::runtime_error("permission read failed");
        return now;
    }
    QCoro::Task<Status> requestAfterPrePrompt() override
    {
        ++requests;
        now = Status::always;
        co_return now;
    }
    bool service = true;
    bool fails = false;
    Status now = Status::denied;
    int requests = 0;
};

class ScriptedNotificationPermission : public NotificationPermission {
public:
    Status status() override
    {
        if (fails)
            throw std::runtime_error("permission read failed");
        return now;
    }
    QCoro::Task<Status> request() override
    {
        ++requests;
        now = Status::granted;
        co_return now;
    }
    bool fails = false;
    Status now = Status::granted;
    int requests = 0;
};

}  // namespace casoru::testing
