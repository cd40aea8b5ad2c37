// The attachment map: lenient reading (keys, kinds, sizes), writing, the
// local-path copy and the size text shown to users.
#include "app/shared/models/chat_attachment.h"

#include <gtest/gtest.h>

using namespace casoru;
using Json = nlohmann::ordered_json;

TEST(ChatAttachmentMap, PascalCaseKeysAloneMakeAnAttachment)
{
    const auto a = ChatAttachment::fromMap(Json{{"FileUrl", "https://x/f"}, {"Name", "clip.MOV"}});
    ASSERT_TRUE(a);
    EXPECT_EQ(a->url, "https://x/f");
    EXPECT_EQ(a->fileName, "clip.MOV");
    EXPECT_EQ(a->kind, ChatAttachmentKind::video);
    EXPECT_EQ(a->sizeBytes, 0);
    EXPECT_EQ(a->localPath, std::nullopt);
    EXPECT_TRUE(a->hasRemote());
}

TEST(ChatAttachmentMap, NeedsAUrlOrALocalPath)
{
    EXPECT_FALSE(ChatAttachment::fromMap(Json()));
    EXPECT_FALSE(ChatAttachment::fromMap(Json::array()));
    EXPECT_FALSE(ChatAttachment::fromMap(Json{{"url", "  "}, {"localPath", " "}}));
    const auto local = ChatAttachment::fromMap(Json{{"url", ""}, {"localPath", "/tmp/a.png"}});
    ASSERT_TRUE(local);
    EXPECT_FALSE(local->hasRemote());
    EXPECT_EQ(local->localPath, QString("/tmp/a.png"));
    EXPECT_EQ(local->kind, ChatAttachmentKind::file) << "the kind comes from the name and type, not the path";
}

TEST(ChatAttachmentMap, FirstPresentKeyWinsAndValuesBecomeText)
{
    const auto a = ChatAttachment::fromMap(Json{
        {"url", nullptr}, {"Url", "https://a"}, {"fileUrl", "https://b"}, {"fileName", 42}, {"thumbnailUrl", " "}});
    ASSERT_TRUE(a);
    EXPECT_EQ(a->url, "https://a") << "a null value counts as missing";
    EXPECT_EQ(a->fileName, "42");
    EXPECT_EQ(a->thumbnailUrl, std::nullopt) << "a blank thumbnail is absent";
}

TEST(ChatAttachmentMap, KindTextOrInference)
{
    struct Case {
        Json map;
        ChatAttachmentKind kind;
    };
    const Case cases[] = {
        {{{"url", "u"}, {"kind", "IMAGE"}, {"name", "a.mp3"}}, ChatAttachmentKind::image},
        {{{"url", "u"}, {"Type", "document"}}, ChatAttachmentKind::file},
        {{{"url", "u"}, {"kind", ""}, {"name", "song.flac"}}, ChatAttachmentKind::audio},
        {{{"url", "u"}, {"mimeType", "ViDeO/whatever"}, {"name", "a.png"}}, ChatAttachmentKind::video},
        {{{"url", "u"}, {"contentType", "application/octet-stream"}, {"name", "a.mp4"}}, ChatAttachmentKind::video},
        {{{"url", "u"}, {"name", "backup.tar.gz"}}, ChatAttachmentKind::file},
        {{{"url", "u"}, {"name", "README"}}, ChatAttachmentKind::file},
        {{{"url", "u"}, {"name", "photo."}}, ChatAttachmentKind::file},
        {{{"url", "u"}, {"name", "PIC.HEIC"}}, ChatAttachmentKind::image},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChatAttachment::fromMap(c.map)->kind, c.kind) << c.map.dump();
}

TEST(ChatAttachmentMap, IntegersAreReadLeniently)
{
    struct Case {
        Json value;
        std::optional<qint64> size;
    };
    const Case cases[] = {
        {2048, 2048}, {"2048", 2048}, {2048.9, 2048}, {-3.7, -3}, {" +12 ", 12},
        {"0x1F", 31}, {"2 KB", 0},    {"1e3", 0},     {true, 0},  {Json::array(), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChatAttachment::fromMap(Json{{"url", "u"}, {"size", c.value}})->sizeBytes, c.size) << c.value.dump();

    const auto a =
        ChatAttachment::fromMap(Json{{"url", "u"}, {"Width", "640"}, {"height", "tall"}, {"durationMs", 1500.5}});
    EXPECT_EQ(a->width, 640);
    EXPECT_EQ(a->height, std::nullopt);
    EXPECT_EQ(a->durationMs, 1500);
}

TEST(ChatAttachmentMap, WritesFixedKeysThenThePresentOnes)
{
    ChatAttachment a;
    a.url = "https://x/f";
    a.fileName = "f.png";
    a.mimeType = "image/png";
    a.sizeBytes = 10;
    a.kind = ChatAttachmentKind::image;
    a.width = 20;
    a.thumbnailUrl = QString();
    const Json map = a.toMap();
    std::vector<std::string> keys;
    for (auto it = map.begin(); it != map.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"url", "fileName", "mimeType", "sizeBytes", "kind", "width"}));
    EXPECT_EQ(map["kind"], "image");

    a.height = 30;
    a.durationMs = 5;
    a.localPath = "/l";
    a.thumbnailUrl = "data:image/jpeg;base64,AA==";
    const Json full = a.toMap();
    EXPECT_EQ(full.size(), 10u);
    EXPECT_EQ(ChatAttachment::fromMap(full), a) << "the map reads back to the same attachment";
}

TEST(ChatAttachmentMap, CopyWithChangesOnlyTheLocalPath)
{
    ChatAttachment a = *ChatAttachment::fromMap(
        Json{{"url", "u"}, {"fileName", "f"}, {"sizeBytes", 3}, {"width", 1}, {"localPath", "/old"}});
    const ChatAttachment moved = a.copyWith(QString("/new"));
    EXPECT_EQ(moved.localPath, QString("/new"));
    ChatAttachment expected = a;
    expected.localPath = "/new";
    EXPECT_EQ(moved, expected);
    EXPECT_EQ(a.copyWith(QString("/ignored"), true).localPath, std::nullopt);
}

TEST(ChatAttachmentSize, ReadableSizeTable)
{
    struct Case {
        qint64 bytes;
        const char* text;
    };
    const Case cases[] = {
        {0, ""},
        {-5, ""},
        {512, "512 B"},
        {1023, "1023 B"},
        {1024, "1.0 KB"},
        {1536, "1.5 KB"},
        {100 * 1024, "100 KB"},
        {10 * 1024 * 1024, "10.0 MB"},
        {1024LL * 1024 * 1024 * 1024 * 2048, "2048 TB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChatAttachment::readableSize(c.bytes), c.text) << c.bytes;
}
