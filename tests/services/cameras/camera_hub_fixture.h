#pragma once
// Ground for the camera hub and frame feed tests: the hub fixture (fake
// backend over TLS, signed in as U1 with "tok-1", virtual clock) with the
// camera hub on "/CameraStreamHub" and helpers that move virtual time on
// while the loopback network answers.

#include <QString>

#include <functional>

#include "tests/shared/services/hub_fixture.h"

namespace casoru::testing {

class CameraHubFixture : public HubFixture {
protected:
    void SetUp() override
    {
        HubFixture::SetUp();
        cameraHub();
    }

    FakeSignalRHub& cameraHub() { return hub(QStringLiteral("/CameraStreamHub")); }
    FakeSignalRHub& deviceHub() { return hub(QStringLiteral("/SignalRConnectionHub")); }

    // Moves virtual time on in steps, letting the network answer between
    // them, until pred holds or maxMs of virtual time have passed.
    bool advanceUntil(const std::function<bool()>& pred, qint64 maxMs, qint64 stepMs = 100)
    {
        for (qint64 t = 0; t <= maxMs; t += stepMs) {
            if (waitUntil(pred, 5))
                return true;
            step(stepMs);
        }
        return waitUntil(pred, 200);
    }
    // The hubs ping as the real one does, so long stretches of virtual time
    // do not read as a silent server.
    void step(qint64 ms)
    {
        clock.advance(ms);
        sincePing_ += ms;
        if (sincePing_ >= 5000) {
            sincePing_ = 0;
            cameraHub().sendPing();
            deviceHub().sendPing();
        }
    }

    static void start(QCoro::Task<> task, bool& done, QString& failure)
    {
        auto drive = [](QCoro::Task<> t, bool& d, QString& f) -> QCoro::Task<> {
            try {
                co_await t;
            } catch (const std::exception& e) {
                f = QString::fromUtf8(e.what());
            }
            d = true;
        };
        drive(std::move(task), done, failure);
    }

    // Runs a coroutine while virtual time moves on: its failure text, or ""
    // when it succeeded.
    QString failureWhileAdvancing(QCoro::Task<> task, qint64 maxMs, qint64 stepMs = 100)
    {
        bool done = false;
        QString failure;
        start(std::move(task), done, failure);
        EXPECT_TRUE(advanceUntil([&] { return done; }, maxMs, stepMs)) << "did not finish";
        return failure;
    }

    // Runs a coroutine that waits only on the network (a connect): real time
    // passes, virtual time stands, so a busy machine cannot run a virtual
    // time-out out. Its failure text, or "".
    static QString failureOf(QCoro::Task<> task, int realMs = 20000)
    {
        bool done = false;
        QString failure;
        start(std::move(task), done, failure);
        EXPECT_TRUE(waitUntil([&] { return done; }, realMs)) << "did not finish";
        return failure;
    }

private:
    qint64 sincePing_ = 0;
};

}  // namespace casoru::testing
