// What one conversation row says, from its summary and unread count: the
// kind tag, the preview's stand-ins, the meta line, the badge and the
// avatar's initial; and the starred list's message previews.

#include "app/features/messages/presentation/conversation_row_text.h"

#include <gtest/gtest.h>

#include "tests/features/messages/dm_test_support.h"

using namespace casoru::messages;
using casoru::testing::ScopedLocalZone;

namespace {

using Json = nlohmann::ordered_json;

struct RowCase {
    const char* name;
    Json summary;
    int unread;
    const char* preview;
    const char* kind;
    const char* meta;
    const char* badge;
};

class RowText : public ::testing::TestWithParam<RowCase> {};

TEST_P(RowText, SaysWhatTheRowShows)
{
    const RowCase& c = GetParam();
    const ConversationRowText t = conversationRowText(c.summary, c.unread);
    EXPECT_EQ(t.preview, QString::fromUtf8(c.preview));
    EXPECT_EQ(t.kind, QString::fromUtf8(c.kind));
    EXPECT_EQ(t.meta, QString::fromUtf8(c.meta));
    EXPECT_EQ(t.badge, QString::fromUtf8(c.badge));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RowText,
    ::testing::Values(
        RowCase{"VideoCallInAnyCase",
                Json{{"userId", "p1"}, {"lastMessage", "  Missed VIDEO Call "}, {"lastAt", "2024-05-01T10:05:00.000"}},
                0, "Missed VIDEO Call", "Call", "May 1 • 10:05 • Them • Call", ""},
        RowCase{"VoiceCall", Json{{"userId", "p1"}, {"lastMessage", "voice call ended"}, {"lastVoice", true}}, 0,
                "voice call ended", "Call", "Them • Call", ""},
        RowCase{"EmptyVoice", Json{{"userId", "p1"}, {"lastMessage", ""}, {"lastVoice", true}}, 0, "Voice message",
                "Voice", "Them • Voice", ""},
        RowCase{"NoMessageNoTime", Json{{"userId", "p1"}, {"lastMessage", ""}, {"lastAt", nullptr}}, 0, "", "Text",
                "Them", ""},
        RowCase{"EmptyWithTime", Json{{"userId", "p1"}, {"lastAt", "2024-12-24T08:00:00.000"}}, 0, "Message", "Text",
                "Dec 24 • 08:00 • Them • Text", ""},
        RowCase{"Outgoing", Json{{"userId", "p1"}, {"lastMessage", "on my way"}, {"lastOutgoing", true}}, 12,
                "on my way", "Text", "You • Text", "12"},
        RowCase{"OwnPhoto", Json{{"userId", "p1"}, {"lastMessage", "📷 Photo"}, {"lastOutgoing", true}}, 0, "📷 Photo",
                "Photo", "You • Photo", ""},
        RowCase{"PeersFile", Json{{"userId", "p1"}, {"lastMessage", "📎 menu.pdf"}}, 0, "📎 menu.pdf", "File",
                "Them • File", ""},
        RowCase{"NoUnreadNoBadge", Json{{"userId", "p1"}, {"lastMessage", "hi"}}, 0, "hi", "Text", "Them • Text", ""}),
    [](const ::testing::TestParamInfo<RowCase>& i) { return std::string(i.param.name); });

TEST(RowTextTimes, AnInstantInUtcShowsOnTheUsersClock)
{
    ScopedLocalZone zone("XYZ-3");
    const ConversationRowText t =
        conversationRowText(Json{{"userId", "p1"}, {"lastMessage", "hi"}, {"lastAt", "2024-05-01T22:30:00.000Z"}}, 0);
    EXPECT_EQ(t.meta, "May 2 • 01:30 • Them • Text");
}

TEST(RowTextLabel, NameThenEmailThenUnknownWithItsInitial)
{
    const ConversationRowText named = conversationRowText(Json{{"displayName", " mia chen "}, {"email", "m@x"}}, 0);
    EXPECT_EQ(named.label, "mia chen");
    EXPECT_EQ(named.initial, "M");
    EXPECT_EQ(conversationRowText(Json{{"displayName", ""}, {"email", "leo@x.test"}}, 0).label, "leo@x.test");
    EXPECT_EQ(conversationRowText(Json::object(), 0).label, "Unknown");
    EXPECT_EQ(avatarInitial(""), "");
}

TEST(MessagePreview, BodyAttachmentVoiceOrMessage)
{
    EXPECT_EQ(messagePreviewText(Json{{"body", "  hello "}}), "hello");
    EXPECT_EQ(messagePreviewText(Json{{"body", ""}, {"attachment", Json{{"fileName", "plan.pdf"}}}}), "plan.pdf");
    EXPECT_EQ(messagePreviewText(Json{{"attachment", Json::object()}}), "Attachment");
    EXPECT_EQ(messagePreviewText(Json{{"type", "voice"}}), "Voice message");
    EXPECT_EQ(messagePreviewText(Json{{"audio", Json{{"url", "u"}}}}), "Voice message");
    EXPECT_EQ(messagePreviewText(Json::object()), "Message");
}

}  // namespace
