/*
 * Asks yes-or-no questions through LinkConfirmPrompt and checks the answers that come back from
 * its dialog. The prompt is one shared instance: a dialog serves as its host while it exists, and
 * the coroutine waiting in ask() resumes with true only after the accept button. Most tests use a
 * bare window holding just the dialog, and the last one takes the same path through the app's root
 * screen. Questions run in spawned coroutines, so a test waits for the dialog to open, acts, and
 * then waits for the stored answer.
 */
#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <memory>

#include "app/app_qml.h"
#include "app/core/qml_modules.h"
#include "app/core/spawn.h"
#include "app/shared/widgets/link_confirm_prompt.h"
#include "tests/support/app_window.h"
#include "tests/support/async_test.h"

namespace casoru {
namespace {

class LinkConfirmDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        installAppQml();
        window_ = std::make_unique<QQuickWindow>();
        window_->resize(800, 600);
        engine_ = std::make_unique<QQmlEngine>();
        // Has to come before setData, which resolves the import of Casoru.Widgets.
        addQmlModuleImportPath(*engine_);
        QQmlComponent component(engine_.get());
        component.setData(R"(
            import QtQuick
            import Casoru.Widgets
            Item { anchors.fill: parent; LinkConfirmDialog {} }
        )",
                          QUrl());
        // The caller owns what create() returns, so root_ is deleted by hand in TearDown.
        root_ = qobject_cast<QQuickItem*>(component.create());
        ASSERT_NE(root_, nullptr) << component.errorString().toStdString();
        // Sets the visual parent only, not the owner. The anchors in the QML take their size from
        // it.
        root_->setParentItem(window_->contentItem());
        window_->show();
    }
    void TearDown() override
    {
        // The item goes before the engine that created it and the window it is shown in. It may
        // already be null here, which delete accepts.
        delete root_;
        engine_.reset();
        window_.reset();
    }

    // Asks and records the answer when it comes.
    void ask(const LinkConfirmation& q)
    {
        // Clears the previous answer, so that a wait for a value cannot end on an old one.
        answer_.reset();
        spawnGuarded([this, q]() -> QCoro::Task<> { answer_ = co_await LinkConfirmPrompt::instance()->ask(q); });
    }
    QObject* find(const char* name) const { return root_->findChild<QObject*>(QLatin1String(name)); }

    std::unique_ptr<QQuickWindow> window_;
    std::unique_ptr<QQmlEngine> engine_;
    QQuickItem* root_ = nullptr;
    std::optional<bool> answer_;
};

TEST_F(LinkConfirmDialogTest, ShowsTheQuestionAndAnswersTheButtons)
{
    auto* prompt = LinkConfirmPrompt::instance();
    ASSERT_TRUE(prompt->hasHost());
    // The markup in the text is there for the plain text check below: the tags must arrive and be
    // shown unchanged.
    LinkConfirmation q{"videocam", "Start a video call?", "A link is asking CaSORU to call “<b>x</b>”.", "Cancel",
                       "Call"};
    ask(q);
    QObject* dialog = find("linkConfirmDialog");
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(casoru::testing::waitUntil([&] { return dialog->property("opened").toBool(); }));
    QObject* title = find("linkConfirmTitle");
    QObject* text = find("linkConfirmText");
    ASSERT_TRUE(title && text);
    EXPECT_EQ(title->property("text").toString(), "Start a video call?");
    EXPECT_EQ(text->property("text").toString(), q.text);
    EXPECT_EQ(text->property("textFormat").toInt(), int(Qt::PlainText));
    EXPECT_EQ(find("linkConfirmAccept")->property("text").toString(), "Call");
    EXPECT_EQ(find("linkConfirmCancel")->property("text").toString(), "Cancel");

    // Emits the button's signal directly, so the test does not depend on where the button lies.
    QMetaObject::invokeMethod(find("linkConfirmCancel"), "clicked");
    ASSERT_TRUE(casoru::testing::waitUntil([&] { return answer_.has_value(); }));
    EXPECT_FALSE(*answer_);
    // Waits until the dialog is gone; otherwise the next wait for "opened" could pass on the
    // question just answered.
    ASSERT_TRUE(casoru::testing::waitUntil([&] { return !dialog->property("visible").toBool(); }));

    ask(q);
    ASSERT_TRUE(casoru::testing::waitUntil([&] { return dialog->property("opened").toBool(); }));
    QMetaObject::invokeMethod(find("linkConfirmAccept"), "clicked");
    ASSERT_TRUE(casoru::testing::waitUntil([&] { return answer_.has_value(); }));
    EXPECT_TRUE(*answer_);

    // Closed any other way: no.
    ask(q);
    ASSERT_TRUE(casoru::testing::waitUntil([&] { return dialog->property("opened").toBool(); }));
    // Closes the dialog without either button, which must still resume the waiting question.
    QMetaObject::invokeMethod(dialog, "close");
    ASSERT_TRUE(casoru::testing::waitUntil([&] { return answer_.has_value(); }));
    EXPECT_FALSE(*answer_);
}

TEST_F(LinkConfirmDialogTest, ANewerQuestionAnswersTheOpenOneNo)
{
    std::optional<bool> first;
    const LinkConfirmation one{"phone", "Start a call?", "one", "Cancel", "Call"};
    // Stores into a local of its own, because the ask() helper below resets and fills answer_. The
    // locals are captured by reference, and the test waits for this answer before it ends.
    spawnGuarded([&]() -> QCoro::Task<> { first = co_await LinkConfirmPrompt::instance()->ask(one); });
    QObject* dialog = find("linkConfirmDialog");
    ASSERT_TRUE(casoru::testing::waitUntil([&] { return dialog->property("opened").toBool(); }));
    ask({"bolt", "Run a shortcut?", "two", "Cancel", "Run"});
    ASSERT_TRUE(casoru::testing::waitUntil([&] { return first.has_value(); }));
    EXPECT_FALSE(*first);
    // The one dialog is reused: once the first question has its no, the second text is already in
    // place.
    EXPECT_EQ(find("linkConfirmText")->property("text").toString(), "two");
    QMetaObject::invokeMethod(find("linkConfirmAccept"), "clicked");
    ASSERT_TRUE(casoru::testing::waitUntil([&] { return answer_.has_value(); }));
    EXPECT_TRUE(*answer_);
}

TEST_F(LinkConfirmDialogTest, WithoutAHostTheAnswerIsNo)
{
    delete root_;
    // Keeps TearDown from deleting the item a second time.
    root_ = nullptr;
    QCoreApplication::processEvents();
    EXPECT_FALSE(LinkConfirmPrompt::instance()->hasHost());
    const LinkConfirmation q{"phone", "t", "x", "Cancel", "Call"};
    // Nobody can click here, so runSync returns only because the prompt answers by itself when it
    // has no host.
    EXPECT_FALSE(casoru::testing::runSync(LinkConfirmPrompt::instance()->ask(q)));
}

}  // namespace
}  // namespace casoru

namespace casoru {
namespace {

TEST(LinkConfirmDialogInRoot, TheRootScreenAsksForLinks)
{
    // Detaches any host first, so that hasHost() below can only be true through the root screen.
    LinkConfirmPrompt::instance()->attachHost(nullptr);
    casoru::testing::AppWindow w;
    ASSERT_TRUE(w.ok()) << w.error().toStdString();
    EXPECT_TRUE(LinkConfirmPrompt::instance()->hasHost());
    std::optional<bool> answer;
    const LinkConfirmation q{"phone", "Start a call?", "A link is asking CaSORU to call “u1”.", "Cancel", "Call"};
    spawnGuarded([&]() -> QCoro::Task<> { answer = co_await LinkConfirmPrompt::instance()->ask(q); });
    auto* dialog = w.app()->rootItem()->findChild<QObject*>("linkConfirmDialog");
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(w.waitFor([&] { return dialog->property("opened").toBool(); }));
    QMetaObject::invokeMethod(dialog->findChild<QObject*>("linkConfirmCancel"), "clicked");
    ASSERT_TRUE(w.waitFor([&] { return answer.has_value(); }));
    EXPECT_FALSE(*answer);
    // Fails on warnings gathered while the root screen ran and prints them, even if the answer was
    // right.
    EXPECT_TRUE(w.warnings().isEmpty()) << w.warnings().join("\n").toStdString();
}

}  // namespace
}  // namespace casoru
