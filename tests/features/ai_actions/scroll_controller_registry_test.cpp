// The assistant's scrolling on real views in a window: which view is the
// active one, how far each request moves it (clamped to the view's extent),
// the ease-out run of 280 ms on the application clock, and that a second
// request takes over from the first.
#include <gtest/gtest.h>

#include <QQuickItem>

#include <memory>
#include <optional>

#include "app/core/spawn.h"
#include "app/features/ai_actions/domain/app_action_registry.h"
#include "app/features/ai_actions/domain/scroll_controller_registry.h"
#include "tests/support/async_test.h"
#include "tests/support/qml_harness.h"
#include "tests/support/virtual_clock.h"

using namespace casoru;
using namespace casoru::testing;
using Json = nlohmann::ordered_json;

namespace {

class AssistantScrolling : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Two views side by side, offered to the assistant in this order;
        // the second sits empty until a test gives it content.
        page = harness.show(R"(
import QtQuick
import Casoru.Features
Item {
    Flickable {
        id: first; objectName: "first"
        width: 300; height: 600; contentHeight: 1600; contentY: 100
    }
    Flickable {
        id: second; objectName: "second"; x: 300
        width: 300; height: 400; contentHeight: 400
    }
    AssistantScrollable { flickable: first; sections: ({"deep": 5000, "middle": 450}) }
    AssistantScrollable { objectName: "secondOffer" }
}
)",
                            {600, 600});
        ASSERT_NE(page, nullptr);
        first = QmlHarness::find(page, "first");
        second = QmlHarness::find(page, "second");
        ASSERT_TRUE(first && second);
        second->setVisible(false);
        // Offered after the first, in a known order (bindings have none).
        QObject* offer = page->findChild<QObject*>(QStringLiteral("secondOffer"));
        ASSERT_NE(offer, nullptr);
        offer->setProperty("flickable", QVariant::fromValue(second));
    }

    bool scroll(const QString& direction, const QString& amount)
    {
        std::optional<bool> out;
        spawnGuarded([&out, direction, amount]() -> QCoro::Task<> {
            const bool moved = co_await ScrollControllerRegistry::instance().scrollActive(direction, amount);
            out = moved;
        });
        clock.advance(ScrollControllerRegistry::kDurationMs);
        waitUntil([&] { return out.has_value(); }, 1000);
        return out.value_or(false);
    }

    static qreal y(QQuickItem* f) { return f->property("contentY").toReal(); }
    ScrollControllerRegistry& registry() { return ScrollControllerRegistry::instance(); }

    VirtualClock clock;
    QmlHarness harness;
    QQuickItem* page = nullptr;
    QQuickItem* first = nullptr;
    QQuickItem* second = nullptr;
};

TEST_F(AssistantScrolling, EachAmountMovesItsShareOfTheViewport)
{
    // The second view is hidden, so the earlier one is the active one.
    ASSERT_EQ(registry().active(), first);
    struct Case {
        const char* direction;
        const char* amount;
        qreal to;
    };
    for (const Case& c :
         {Case{"down", "small", 298}, Case{"down", "page", 610}, Case{"down", "large", 1000},
          Case{"down", "whatever", 610}, Case{"up", "large", 0}, Case{"bottom", "", 1000}, Case{"top", "large", 0}}) {
        first->setProperty("contentY", 100);
        EXPECT_TRUE(scroll(QString::fromLatin1(c.direction), QString::fromLatin1(c.amount)));
        EXPECT_DOUBLE_EQ(y(first), c.to) << c.direction << " " << c.amount;
    }
    first->setProperty("contentY", 100);
    EXPECT_FALSE(scroll(QStringLiteral("sideways"), QStringLiteral("page")));
    EXPECT_DOUBLE_EQ(y(first), 100);
}

TEST_F(AssistantScrolling, AnAnchorIsClampedToTheView)
{
    first->setProperty("contentHeight", 1800);  // maximum 1200
    std::optional<bool> deep;
    spawnGuarded([&]() -> QCoro::Task<> {
        const bool moved = co_await registry().scrollToAnchor(QStringLiteral("deep"));
        deep = moved;
    });
    clock.advance(ScrollControllerRegistry::kDurationMs);
    ASSERT_TRUE(waitUntil([&] { return deep.has_value(); }, 1000));
    EXPECT_TRUE(*deep);
    EXPECT_DOUBLE_EQ(y(first), 1200);
    EXPECT_FALSE(runSync(registry().scrollToAnchor(QStringLiteral("nowhere"))));
    EXPECT_DOUBLE_EQ(y(first), 1200);
}

TEST_F(AssistantScrolling, TheRunEasesOutAndALaterRequestTakesOver)
{
    std::optional<bool> firstDone;
    spawnGuarded([&]() -> QCoro::Task<> {
        const bool moved = co_await registry().scrollActive(QStringLiteral("down"), QStringLiteral("page"));
        firstDone = moved;
    });
    // Ease-out cubic: at 112 ms of 280, 1 - 0.6³ = 78.4 % of the way.
    clock.advance(112);
    EXPECT_NEAR(y(first), 100 + 510 * 0.784, 0.01);
    EXPECT_TRUE(registry().animating());
    const qreal from = y(first);

    std::optional<bool> secondDone;
    spawnGuarded([&]() -> QCoro::Task<> {
        const bool moved = co_await registry().scrollActive(QStringLiteral("up"), QStringLiteral("small"));
        secondDone = moved;
    });
    ASSERT_TRUE(waitUntil([&] { return firstDone.has_value(); }, 1000));
    EXPECT_FALSE(secondDone.has_value());
    clock.advance(ScrollControllerRegistry::kDurationMs);
    ASSERT_TRUE(waitUntil([&] { return secondDone.has_value(); }, 1000));
    EXPECT_NEAR(y(first), from - 600 * 0.33, 0.01);
    EXPECT_FALSE(registry().animating());
}

TEST_F(AssistantScrolling, TheLatestViewOnScreenIsTheActiveOne)
{
    second->setVisible(true);
    EXPECT_EQ(registry().active(), second);
    // A view that cannot move still answers: it was asked and stayed put.
    EXPECT_TRUE(scroll(QStringLiteral("down"), QStringLiteral("page")));
    EXPECT_DOUBLE_EQ(y(second), 0);
    EXPECT_DOUBLE_EQ(y(first), 100);

    delete QmlHarness::find(page, "second");
    EXPECT_EQ(registry().active(), first);
    delete first;
    EXPECT_EQ(registry().active(), nullptr);

    // With no view, the actions answer false and nothing moves.
    const ClientActionResult r = runSync(AppActionRegistry::instance().perform(
        QStringLiteral("scroll"), Json{{"direction", "up"}, {"amount", "page"}}, ActionOrigin::user));
    EXPECT_EQ(r.toCompactJson(), R"({"ok":true,"value":false})");
    const ClientActionResult to = runSync(AppActionRegistry::instance().perform(
        QStringLiteral("scroll_to"), Json{{"section", "middle"}}, ActionOrigin::user));
    EXPECT_EQ(to.toCompactJson(), R"({"ok":true,"value":false})");
}

}  // namespace
