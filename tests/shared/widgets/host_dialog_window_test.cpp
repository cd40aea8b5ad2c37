// The AI host's notice and install question in the real root window: what
// each shows, what each button answers, questions taking their turn, and no
// answer but no without a window.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <optional>

#include "app/core/spawn.h"
#include "app/shared/widgets/host_dialogs.h"
#include "tests/support/window_shots.h"
#include "tests/support/window_test.h"

namespace casoru {
namespace {

// Questions are asked from C++ through HostDialogs, while the answers come from clicks on items
// looked up by object name in the window's scene.
class HostDialogInTheWindow : public testing::WindowTest {
protected:
    // Starts a question and returns without waiting. The target stays empty until the answer
    // comes, which keeps "not answered yet" apart from "no". It is written through a raw pointer,
    // so it must live until then.
    void confirm(std::optional<bool>* into, const QString& title, const QString& body)
    {
        spawnGuarded(
            [into, title, body]() -> QCoro::Task<> { *into = co_await HostDialogs::instance()->confirm(title, body); });
    }
    QQuickItem* dialogPart(const char* name) { return findInScene(QString::fromLatin1(name)); }
    // Its button shows once the popup has opened.
    bool dialogOpen()
    {
        // The item can be missing or not yet laid out, so a width is required too; a click needs
        // an area to hit.
        QQuickItem* accept = dialogPart("hostDialogAccept");
        return accept && accept->isVisible() && accept->width() > 0;
    }
};

TEST_F(HostDialogInTheWindow, AllowAndDenyAnswerAndQuestionsWaitTheirTurn)
{
    ASSERT_TRUE(openSignedIn());
    std::optional<bool> first, second;
    confirm(&first, QStringLiteral("Install the local MCP server on this computer?"),
            QStringLiteral("CaSORU copies <b>its</b> server into /home/u/.casoru/mcp."));
    // Asked while the first question is still open, so it has to wait and must not replace it.
    confirm(&second, QStringLiteral("Install Ollama?"), QStringLiteral("Asked from your phone."));
    ASSERT_TRUE(window().waitFor([&] { return dialogOpen(); }));
    QQuickItem* title = dialogPart("hostDialogTitle");
    QQuickItem* body = dialogPart("hostDialogBody");
    ASSERT_TRUE(title && body);
    EXPECT_EQ(title->property("text").toString(), "Install the local MCP server on this computer?");
    // Plain text shows the <b> tags of the body as typed instead of applying them.
    EXPECT_EQ(body->property("textFormat").toInt(), int(Qt::PlainText));
    EXPECT_EQ(dialogPart("hostDialogAccept")->property("text").toString(), "Allow");
    EXPECT_TRUE(dialogPart("hostDialogDeny")->isVisible());
    testing::saveWindowShots(window(), QStringLiteral("host_confirm_"));

    // A tap beside the dialog answers nothing.
    QQuickWindow* w = window().window();
    // Eight pixels in from the bottom left corner of the window, well away from the dialog.
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(8, w->height() - 8));
    // The condition is never true, so this runs the window for the full 200 ms and gives a wrong
    // dismissal time to show.
    window().waitFor([] { return false; }, 200);
    EXPECT_FALSE(first.has_value());
    EXPECT_TRUE(dialogOpen());

    click(dialogPart("hostDialogAccept"));
    ASSERT_TRUE(window().waitFor([&] { return first.has_value(); }));
    EXPECT_TRUE(*first);
    // The click on Allow must answer only the question that was on show.
    EXPECT_FALSE(second.has_value());
    // The same title item serves both questions, so its text tells when the second has taken its
    // turn.
    ASSERT_TRUE(window().waitFor([&] { return title->property("text").toString() == "Install Ollama?"; }));
    click(dialogPart("hostDialogDeny"));
    ASSERT_TRUE(window().waitFor([&] { return second.has_value(); }));
    EXPECT_FALSE(*second);
    EXPECT_TRUE(window().waitFor([&] { return !dialogOpen(); }));
}

TEST_F(HostDialogInTheWindow, ANoticeHasOnlyGotIt)
{
    ASSERT_TRUE(openSignedIn());
    bool closed = false;
    // A notice yields no value, so the flag only records that the wait ended, which the click on
    // its one button brings about.
    spawnGuarded([&closed]() -> QCoro::Task<> {
        co_await HostDialogs::instance()->notify(QStringLiteral("No AI model yet"),
                                                 QStringLiteral("Download one (free), for example:  ollama pull "
                                                                "llama3.1"));
        closed = true;
    });
    ASSERT_TRUE(window().waitFor([&] { return dialogOpen(); }));
    EXPECT_EQ(dialogPart("hostDialogAccept")->property("text").toString(), "Got it");
    // The button is still in the scene during a notice and is only hidden, so looking it up does
    // not give null.
    EXPECT_FALSE(dialogPart("hostDialogDeny")->isVisible());
    testing::saveWindowShots(window(), QStringLiteral("host_notice_"));
    click(dialogPart("hostDialogAccept"));
    EXPECT_TRUE(window().waitFor([&] { return closed; }));
}

TEST_F(HostDialogInTheWindow, WithoutTheWindowNobodyAllowsAnything)
{
    std::optional<bool> answer;
    confirm(&answer, QStringLiteral("Install?"), QStringLiteral("Nobody is there."));
    // No window was opened in this test yet, so the wait cannot go through window(). The answer
    // has to come without any click.
    ASSERT_TRUE(testing::waitUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(*answer);
    EXPECT_FALSE(HostDialogs::instance()->isVisible());

    // The window going takes its open question with it.
    ASSERT_TRUE(openSignedIn());
    // The earlier no would otherwise satisfy the wait below before the second question is
    // answered.
    answer.reset();
    confirm(&answer, QStringLiteral("Install?"), QStringLiteral("Then the window closes."));
    // The question must be on screen before the window closes; otherwise this would only repeat
    // the case without a window.
    ASSERT_TRUE(window().waitFor([&] { return dialogOpen(); }));
    closeWindow();
    ASSERT_TRUE(testing::waitUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(*answer);
}

}  // namespace
}  // namespace casoru
