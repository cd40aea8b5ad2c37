// What a user can do with direct messages: the context menu's entries and
// placement, the copy text of a selection, forward payloads, the voice-note
// minimum and the record of the conversation on screen.

#include "app/features/messages/data/chat_view_service.h"
#include "app/features/messages/data/forward_payload.h"
#include "app/features/messages/data/message_menu.h"
#include "app/features/messages/data/voice_recording_rules.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include "tests/features/messages/dm_test_support.h"

using namespace casoru;
using namespace casoru::messages;
using casoru::testing::utc;

namespace {

using A = MessageMenuAction;

// ---------------------------------------------------------------- menu

TEST(MessageMenu, EntriesFollowWhatTheMessageIs)
{
    // A fresh context has its flags off, so isMine stays false here. That is why the expected menu
    // below has neither Edit nor Info although the message has text and a server id.
    MessageMenuContext othersPinnedStarred;
    othersPinnedStarred.hasText = true;
    othersPinnedStarred.isPinned = true;
    othersPinnedStarred.isStarred = true;
    othersPinnedStarred.hasServerId = true;

    // The fullest case. Several contexts below are copies of it with a flag or two changed, so a
    // difference in their menus comes from those flags.
    MessageMenuContext ownFull;
    ownFull.isMine = true;
    ownFull.hasText = true;
    ownFull.hasAttachment = true;
    ownFull.hasLocalCopy = true;
    ownFull.hasServerId = true;

    // hasLocalCopy is still set in this copy, yet the expected menu offers no deletion of a local
    // copy: without an attachment that flag has no effect.
    MessageMenuContext ownLocalBubble = ownFull;
    ownLocalBubble.hasServerId = false;
    ownLocalBubble.hasAttachment = false;

    MessageMenuContext ownVoice;
    ownVoice.isMine = true;
    ownVoice.type = "voice";
    ownVoice.hasServerId = true;

    // Swaps one entry for another: a missing local copy offers Save in the place where an existing
    // one offers DeleteLocalCopy.
    MessageMenuContext ownAttachmentNotSaved = ownFull;
    ownAttachmentNotSaved.hasLocalCopy = false;

    // Everything else is still set, so this shows that the deleted flag overrides the other flags
    // and empties the menu.
    MessageMenuContext deleted = ownFull;
    deleted.isDeleted = true;

    // The lists are compared whole, so the order of the entries is part of the rule. Pin and Edit
    // need a server id, Info needs an own message, and Copy needs text. The default context at the
    // end shows the minimum: Reply, Forward, Star, Select and Delete.
    const struct {
        const char* name;
        MessageMenuContext context;
        std::vector<A> actions;
    } cases[] = {
        {"another user's pinned, starred text",
         othersPinnedStarred,
         {A::Reply, A::Forward, A::Copy, A::Unstar, A::Unpin, A::Select, A::Delete}},
        {"own text with attachment and local copy",
         ownFull,
         {A::Reply, A::Forward, A::Copy, A::Star, A::Pin, A::Edit, A::DeleteLocalCopy, A::Info, A::Select, A::Delete}},
        {"own attachment not downloaded",
         ownAttachmentNotSaved,
         {A::Reply, A::Forward, A::Copy, A::Star, A::Pin, A::Edit, A::Save, A::Info, A::Select, A::Delete}},
        {"local bubble: neither pin nor edit",
         ownLocalBubble,
         {A::Reply, A::Forward, A::Copy, A::Star, A::Info, A::Select, A::Delete}},
        {"own voice: no edit", ownVoice, {A::Reply, A::Forward, A::Star, A::Pin, A::Info, A::Select, A::Delete}},
        {"someone else's bare message", MessageMenuContext{}, {A::Reply, A::Forward, A::Star, A::Select, A::Delete}},
        {"deleted: no menu", deleted, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(buildMessageMenuActions(c.context), c.actions) << c.name;
}

TEST(MessageMenu, LabelsAndOnlyDeleteIsDestructive)
{
    const std::vector<std::pair<A, const char*>> labels{
        {A::Reply, "Reply"},       {A::Forward, "Forward"},
        {A::Copy, "Copy"},         {A::Star, "Star"},
        {A::Unstar, "Unstar"},     {A::Pin, "Pin"},
        {A::Unpin, "Unpin"},       {A::Edit, "Edit"},
        {A::Save, "Save"},         {A::DeleteLocalCopy, "Delete downloaded copy"},
        {A::Info, "Message info"}, {A::Select, "Select"},
        {A::Delete, "Delete"},
    };
    for (const auto& [action, label] : labels) {
        EXPECT_EQ(messageMenuActionLabel(action), label);
        // Runs over the whole label table, so deleting the downloaded copy is also checked as not
        // destructive, despite its label.
        EXPECT_EQ(isDestructiveMenuAction(action), action == A::Delete) << label;
    }
    // The name is a separate identifier in camelCase, not the label shown to the user, which reads
    // "Delete downloaded copy".
    EXPECT_EQ(messageMenuActionName(A::DeleteLocalCopy), "deleteLocalCopy");
}

TEST(MessageMenu, ContextFromAMessageMap)
{
    const Json message{{"from", "me"},
                       {"body", " hi "},
                       {"attachment", {{"url", "https://cdn/x"}}},
                       {"isPinned", true},
                       {"isDeleted", false}};
    // The map has no "type", so the type falls back to "text". It says nothing about a star
    // either: that comes from the caller's arguments, while the pin is read from the map.
    const MessageMenuContext c = MessageMenuContext::fromMessage(message, "me", true, false, true);
    EXPECT_TRUE(c.isMine);
    EXPECT_EQ(c.type, "text");
    EXPECT_TRUE(c.hasText);
    EXPECT_TRUE(c.hasAttachment);
    EXPECT_TRUE(c.isPinned);
    EXPECT_TRUE(c.isStarred);
    EXPECT_FALSE(c.isDeleted);

    // Keys that are present but hold nothing do not count: a body of spaces is no text, and an
    // empty attachment object is no attachment.
    const MessageMenuContext other = MessageMenuContext::fromMessage(
        {{"from", "you"}, {"type", "voice"}, {"body", "  "}, {"attachment", Json::object()}, {"isDeleted", true}}, "me",
        false, false, true);
    EXPECT_FALSE(other.isMine);
    EXPECT_EQ(other.type, "voice");
    EXPECT_FALSE(other.hasText);
    EXPECT_FALSE(other.hasAttachment);
    EXPECT_TRUE(other.isDeleted);
    // Sender and user are both empty and would be equal in a plain comparison, so ownership also
    // requires a signed-in user.
    EXPECT_FALSE(MessageMenuContext::fromMessage({{"from", ""}}, "", false, false, false).isMine)
        << "no signed-in user owns nothing";
}

TEST(MessageMenu, PlacementStaysOnScreen)
{
    // The menu keeps 8 pixels from the edges. Horizontally it slides: 900 + 260 passes 992, so x
    // becomes 1000 - 260 - 8 = 732. Vertically it opens upwards from the anchor: 700 + 300 passes
    // 792, so y becomes 700 - 300 = 400. One pixel matters: y 492 stays, 493 turns into 193. The
    // near edge wins last: 600 - 700 is -100 and becomes 8, and so does x when the menu is wider
    // than the screen.
    const struct {
        QSizeF menu, screen;
        QPointF anchor, placed;
    } cases[] = {
        {{260, 300}, {1000, 800}, {900, 700}, {732, 400}},
        {{260, 300}, {1000, 800}, {2, 2}, {8, 8}},
        {{260, 300}, {1000, 800}, {100, 100}, {100, 100}},
        {{260, 300}, {1000, 800}, {732, 492}, {732, 492}},  // exactly 8 px from both edges
        {{260, 300}, {1000, 800}, {733, 493}, {732, 193}},
        {{260, 700}, {1000, 800}, {50, 600}, {50, 8}},  // upwards past the top
        {{260, 300}, {200, 800}, {50, 50}, {8, 50}},    // wider than the screen
    };
    for (const auto& c : cases)
        EXPECT_EQ(clampMenuPosition(c.menu, c.screen, c.anchor), c.placed) << c.anchor.x() << "," << c.anchor.y();
}

// ---------------------------------------------------------------- copy text

TEST(CopyText, OneLinePerMessageOldestFirst)
{
    // The voice note is the later of the two but stands first in the selections below, so the
    // expected text proves that the messages are sorted by time.
    const Json voice{{"type", "voice"}, {"audio", "QUJD"}, {"timestamp", "2024-05-01T10:01:00Z"}};
    const Json hello{{"body", "hello"}, {"timestamp", "2024-05-01T10:00:00Z"}};
    const Json deleted{{"body", "gone"}, {"isDeleted", true}, {"timestamp", "2024-05-01T10:02:00Z"}};
    // Text is preferred, then the trimmed attachment name, then the voice label. An attachment
    // without a name gives no line, even on a voice message. The text "1714557600000" would equal
    // 10:00 if read as milliseconds, but it is no time and sorts first. The number 1714557500000
    // is a time, 100 seconds before 10:00.
    const struct {
        const char* name;
        std::vector<Json> messages;
        const char* text;
    } cases[] = {
        {"voice, text, deleted", {voice, hello, deleted}, "hello\n[Voice message]"},
        {"attachment name", {{{"attachment", {{"fileName", " report.pdf "}}}}}, "[Attachment: report.pdf]"},
        {"attachment without a name", {{{"attachment", {{"fileName", ""}}}, {"type", "voice"}}}, ""},
        {"text wins over attachment", {{{"body", " see "}, {"attachment", {{"fileName", "a.png"}}}}}, "see"},
        {"text key when no body", {{{"text", "yo"}}}, "yo"},
        {"audio without voice type", {{{"audio", "QQ=="}}}, "[Voice message]"},
        {"nothing to copy", {{{"body", " "}}, {{"type", "text"}}}, ""},
        {"digits are no time: such a message sorts first",
         {{{"body", "b"}, {"timestamp", "2024-05-01T10:00:00Z"}}, {{"body", "a"}, {"timestamp", "1714557600000"}}},
         "a\nb"},
        {"a number is milliseconds",
         {{{"body", "b"}, {"timestamp", "2024-05-01T10:00:00Z"}}, {{"body", "a"}, {"timestamp", 1714557500000LL}}},
         "a\nb"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(buildCopyText(c.messages), QString::fromUtf8(c.text)) << c.name;

    // The result is ignored on purpose; what counts is that sorting for the copy text leaves the
    // caller's own list in its order.
    std::vector<Json> selection{voice, hello};
    const std::vector<Json> before = selection;
    buildCopyText(selection);
    EXPECT_EQ(selection, before) << "the selection is not reordered";
}

// ---------------------------------------------------------------- forwarding

TEST(Forwarding, PayloadsByKindOldestFirst)
{
    // Carries both "body" and "text" to show that the body is used, trimmed, as the caption. The
    // localPath must not appear in the payload: it names a file on the sender's device.
    const Json attachment{
        {"attachment", {{"url", "https://cdn/r.pdf"}, {"fileName", "r.pdf"}, {"localPath", "/home/u/r.pdf"}}},
        {"body", " caption "},
        {"text", "ignored"},
        {"timestamp", "2024-05-01T10:02:00Z"}};
    const Json voice{{"type", "voice"}, {"audio", "QUJD"}, {"body", "x"}, {"timestamp", "2024-05-01T10:01:00Z"}};
    const Json text{{"text", " hi "}, {"timestamp", "2024-05-01T10:00:00Z"}};

    // Handed over newest first and expected oldest first, so that forwarded messages arrive in the
    // order they were written. The voice note's body "x" is dropped; its payload carries the audio
    // alone.
    const std::vector<ForwardPayload> payloads = buildForwardPayloads({attachment, voice, text});
    const std::vector<ForwardPayload> expected{
        {ForwardKind::Text, "hi", std::nullopt, std::nullopt},
        {ForwardKind::Voice, "", QString("QUJD"), std::nullopt},
        {ForwardKind::Attachment, "caption", std::nullopt, Json{{"url", "https://cdn/r.pdf"}, {"fileName", "r.pdf"}}},
    };
    EXPECT_EQ(payloads, expected);
    EXPECT_EQ(forwardKindName(payloads[2].kind), "attachment");
}

TEST(Forwarding, MessagesWithNothingToSendGiveNothing)
{
    // A message marked as voice does not fall back to its text when the audio is empty, so "hi" is
    // not sent in its place. An empty attachment object likewise gives no payload.
    const struct {
        const char* name;
        Json message;
    } cases[] = {
        {"deleted", {{"body", "hi"}, {"isDeleted", true}}},
        {"voice with empty audio", {{"type", "voice"}, {"audio", ""}, {"body", "hi"}}},
        {"voice without audio", {{"type", "voice"}}},
        {"blank text", {{"body", "  "}}},
        {"empty attachment and no text", {{"attachment", Json::object()}}},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(buildForwardPayload(c.message)) << c.name;
    // The list version leaves out such messages, so its result can be shorter than the selection,
    // or empty.
    EXPECT_TRUE(buildForwardPayloads({cases[0].message, cases[1].message}).empty());

    // Audio decides the kind even without a voice type, and takes precedence over the text beside
    // it.
    const auto audioOnText = buildForwardPayload({{"body", "hi"}, {"audio", "QQ=="}});
    ASSERT_TRUE(audioOnText);
    EXPECT_EQ(audioOnText->kind, ForwardKind::Voice);
}

// ---------------------------------------------------------------- voice minimum

TEST(VoiceRecording, ShorterThanOneSecondIsNotSent)
{
    // The present moment is passed in, so the limit can be tested to the millisecond without
    // waiting.
    const QDateTime now = utc("2024-05-01T10:00:00Z");
    // The limit itself is long enough: 999 ms is too short, 1000 ms is not.
    EXPECT_TRUE(isVoiceRecordingTooShort(now.addMSecs(-999), now));
    EXPECT_FALSE(isVoiceRecordingTooShort(now.addMSecs(-1000), now));
    EXPECT_FALSE(isVoiceRecordingTooShort(now.addSecs(-90), now));
    // No start time means nothing was measured, which counts as too short. The future start below
    // gives a negative length and is treated the same way.
    EXPECT_TRUE(isVoiceRecordingTooShort(std::nullopt, now));
    EXPECT_TRUE(isVoiceRecordingTooShort(now.addSecs(5), now)) << "a start in the future";
}

// ---------------------------------------------------------------- conversation on screen

TEST(ChatView, OnlyTheOpenConversationCountsAsViewed)
{
    ChatViewService view;
    // The spy is attached before the first change, and its count runs on through the whole test,
    // so the later expectations are totals.
    QSignalSpy changed(&view, &ChatViewService::activeConversationChanged);
    EXPECT_FALSE(view.isViewingThread("P"));

    view.setActiveConversation(true, "P");
    EXPECT_TRUE(view.isViewingThread("P"));
    EXPECT_FALSE(view.isViewingThread("Q"));
    EXPECT_FALSE(view.isViewingThread(""));
    view.setActiveConversation(true, "P");
    EXPECT_EQ(changed.count(), 1) << "setting the same conversation again is no change";

    // Closing wins over the id passed with it: the peer is cleared even though "P" is given. The
    // service then holds no peer, which the property reports as an empty text.
    view.setActiveConversation(false, "P");
    EXPECT_FALSE(view.isViewingThread("P")) << "no conversation on screen, whatever the peer id";
    EXPECT_FALSE(view.peerId());
    EXPECT_EQ(view.property("peerId").toString(), "");

    // On screen but without a peer: viewing is true, yet no thread counts as viewed. Without a
    // check for empty ids, the empty id asked for here could match the one just set.
    view.setActiveConversation(true, "");
    EXPECT_FALSE(view.isViewingThread("")) << "an empty id is nobody's conversation";
    EXPECT_TRUE(view.property("viewing").toBool());
    // Three changes in total: P opened, P closed, and a view opened without a peer. The repeated
    // call for P added nothing.
    EXPECT_EQ(changed.count(), 3);
}

}  // namespace
