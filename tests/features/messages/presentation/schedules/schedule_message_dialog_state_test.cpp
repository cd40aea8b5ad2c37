// Scheduling the composer's text from a long press on send, through the real
// thread pane and pickers on the offscreen platform, against the fake
// backend and direct-message hub; local time is one hour ahead of UTC.

#include "app/features/messages/presentation/schedules/schedule_message_dialog_state.h"

#include <QQuickItem>

#include <gtest/gtest.h>

#include "tests/features/messages/presentation/live_messages_fixture.h"
#include "tests/support/design_fixture.h"
#include "tests/support/qml_harness.h"
#include "tests/support/virtual_clock.h"

using namespace casoru;
using namespace casoru::messages;
using namespace casoru::testing;

namespace {

class ScheduleFromComposer : public LiveMessagesTest {
protected:
    void SetUp() override
    {
        LiveMessagesTest::SetUp();
        start();
        open("p1");
        // The first of December, 09:00 in the local zone.
        clock = std::make_unique<VirtualClock>(QDateTime::fromString("2026-12-01T08:00:00Z", Qt::ISODate));
        // The session as the new clock sees it, so no renewal comes first.
        signIn(QStringLiteral("U1"), QStringLiteral("tok-1"), QStringLiteral("refresh-1"));
    }
    void TearDown() override
    {
        harness_.reset();
        design_.reset();
        clock.reset();
        LiveMessagesTest::TearDown();
    }
    // The thread pane of the screen, as its page shows it.
    QQuickItem* showPane()
    {
        design_ = std::make_unique<DesignFixture>();
        harness_ = std::make_unique<QmlHarness>();
        QQuickItem* pane = harness_->show("import Casoru.Features\nChatThreadPane {}", {420, 640});
        if (pane)
            pane->setProperty("screenState", QVariant::fromValue<QObject*>(screen.get()));
        harness_->settle();
        return pane;
    }
    QQuickItem* overlayItem(const QString& name) { return QmlHarness::find(harness_->window().contentItem(), name); }
    // A long press on the send button (its handler's own signal: no real hold).
    void longPressSend(QQuickItem* pane)
    {
        QQuickItem* send = QmlHarness::find(pane, QStringLiteral("composer-send"));
        ASSERT_NE(send, nullptr);
        QObject* tap = nullptr;
        for (QObject* child : send->children()) {
            if (QByteArray(child->metaObject()->className()).contains("TapHandler"))
                tap = child;
        }
        ASSERT_NE(tap, nullptr);
        QMetaObject::invokeMethod(tap, "longPressed");
        harness_->settle();
    }
    void pick(const char* day, int hour, int minute)
    {
        QQuickItem* dayItem = overlayItem(QStringLiteral("datePickerDay:") + QLatin1String(day));
        ASSERT_NE(dayItem, nullptr);
        harness_->tap(dayItem);
        harness_->tap(overlayItem(QStringLiteral("datePickerConfirm")));
        QQuickItem* hours = overlayItem(QStringLiteral("timePickerHours"));
        QQuickItem* minutes = overlayItem(QStringLiteral("timePickerMinutes"));
        ASSERT_TRUE(hours && minutes);
        ASSERT_TRUE(hours->isVisible());
        EXPECT_EQ(hours->property("currentIndex").toInt(), 9);  // the time now
        hours->setProperty("currentIndex", hour);
        minutes->setProperty("currentIndex", minute);
        harness_->tap(overlayItem(QStringLiteral("timePickerOk")));
    }
    QmlHarness& harness() { return *harness_; }

    std::unique_ptr<VirtualClock> clock;

private:
    std::unique_ptr<DesignFixture> design_;
    std::unique_ptr<QmlHarness> harness_;
};

TEST_F(ScheduleFromComposer, APickedMomentIsSentInUtcAndEmptiesTheComposer)
{
    backend->route("POST", "/messages/schedule", FakeResponse::envelope(Json{{"id", "s1"}}));
    composer().setText("  see you there  ");
    QQuickItem* pane = showPane();
    ASSERT_NE(pane, nullptr);
    longPressSend(pane);

    QQuickItem* schedule = QmlHarness::find(pane, QStringLiteral("ScheduleMessageDialog"));
    ASSERT_NE(schedule, nullptr);
    QObject* days = schedule->property("datePicker").value<QObject*>();
    ASSERT_NE(days, nullptr);
    ASSERT_TRUE(days->property("opened").toBool());
    // Today and a year ahead bound the days.
    QObject* limits = days->property("pickerState").value<QObject*>();
    ASSERT_NE(limits, nullptr);
    EXPECT_EQ(limits->property("firstDay").toString(), "2026-12-01");
    EXPECT_EQ(limits->property("lastDay").toString(), "2027-12-01");
    EXPECT_EQ(limits->property("selectedDay").toString(), "2026-12-01");

    pick("2026-12-14", 9, 30);
    ASSERT_TRUE(waitUntil([&] { return !backend->requestsTo("POST", "/messages/schedule").isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return composer().text().isEmpty(); }));
    const RecordedRequest post = backend->requestsTo("POST", "/messages/schedule").at(0);
    EXPECT_EQ(post.json,
              (Json{{"recipientUserId", "p1"}, {"text", "see you there"}, {"whenUtc", "2026-12-14T08:30:00.000Z"}}));
    EXPECT_EQ(notices, QStringList({"Message scheduled for Dec 14, 2026 9:30 AM"}));
}

TEST_F(ScheduleFromComposer, AFailureKeepsTheTextAndSaysWhy)
{
    backend->route("POST", "/messages/schedule",
                   FakeResponse::json(400, Json{{"success", false}, {"message", "Recipient not connected"}}));
    composer().setText("hello");
    ScheduleMessageDialogState d;
    d.setScreenState(screen.get());
    ASSERT_TRUE(d.begin());
    const bool ok = runSync(d.schedule(QDateTime(QDate(2026, 12, 1), QTime(8, 0), Qt::LocalTime)));
    EXPECT_FALSE(ok);
    EXPECT_EQ(composer().text(), "hello");
    EXPECT_EQ(notices, QStringList({"Failed to schedule message: ApiException(400): Recipient not connected"}));
}

TEST_F(ScheduleFromComposer, NothingStartsWithoutAChatATextOrDuringAnEdit)
{
    ScheduleMessageDialogState d;
    EXPECT_FALSE(d.begin());  // no screen
    d.setScreenState(screen.get());
    composer().setText("   ");
    EXPECT_FALSE(d.begin());
    composer().startEditMessage(QStringLiteral("m1"), QStringLiteral("old words"));
    composer().setText("new words");
    EXPECT_FALSE(d.begin());
    composer().cancelEditMessage();
    composer().setText("words");
    EXPECT_TRUE(d.begin());
    screen->closeActiveChat();
    EXPECT_FALSE(d.begin());
    EXPECT_TRUE(backend->requestsTo("POST", "/messages/schedule").isEmpty());
}

TEST_F(ScheduleFromComposer, WhatIsTypedWhileTheRequestRunsStays)
{
    auto hold = std::make_shared<FakeHold>();
    backend->route("POST", "/messages/schedule", FakeResponse::envelope(Json{{"id", "s1"}}).heldBy(hold));
    composer().setText("first");
    ScheduleMessageDialogState d;
    d.setScreenState(screen.get());
    ASSERT_TRUE(d.begin());
    QCoro::Task<bool> running = d.schedule(QDateTime(QDate(2026, 12, 2), QTime(10, 0), Qt::LocalTime));
    ASSERT_TRUE(waitUntil([&] { return hold->waiting() == 1; }));
    composer().setText("second thoughts");
    hold->release();
    EXPECT_TRUE(runSync(std::move(running)));
    EXPECT_EQ(composer().text(), "second thoughts");
    EXPECT_EQ(notices, QStringList({"Message scheduled for Dec 2, 2026 10:00 AM"}));
}

}  // namespace
