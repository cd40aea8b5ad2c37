// Pending picture drafts on a real preferences file: the colour texts, each
// screen reading the other's records, records that do not read kept through
// a write, ids that tell drafts apart, the merge of two screens' writes, and
// the uploads screen's canvas draft with its picture file.

#include <QFile>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/platform/preferences_store.h"
#include "app/services/faces/picture_drafts.h"
#include "tests/support/core_fixture.h"

using casoru::CanvasDraft;
using casoru::PictureDraft;
using casoru::PictureDrafts;
using Dialect = casoru::PictureDrafts::Dialect;
using Json = nlohmann::ordered_json;

namespace {

// Tests write raw JSON into the preferences with store(), work through PictureDrafts, and look at
// the raw result with stored(), so they see the exact keys on file as well as the drafts read from
// them.
class PictureDraftsTest : public casoru::testing::CoreFixture {
protected:
    void store(const Json& list) { prefs().setString(PictureDrafts::kPendingKey, QString::fromStdString(list.dump())); }
    Json stored()
    {
        // A missing entry gives a null Json. Text that is not JSON makes parse throw, so the tests
        // with broken text compare the string itself.
        const std::optional<QString> text = prefs().getString(PictureDrafts::kPendingKey);
        return text ? Json::parse(text->toStdString()) : Json();
    }
    // A new process reads the file again.
    void restart() { casoru::PreferencesStore::resetInstance(); }
    // A record as the uploads screen writes it: it has an id and a "shape", its colour is under
    // "color", and "editingId" is present even when null. The image is base64 text.
    static Json uploadsRecord(const char* id, const char* label)
    {
        return Json{{"id", id},
                    {"label", label},
                    {"type", "object"},
                    {"points", Json::array({{{"x", 1}, {"y", 2}}})},
                    {"drawWidth", 100.0},
                    {"drawHeight", 50.0},
                    {"shape", "box"},
                    {"color", "#F44336"},
                    {"opacity", 0.5},
                    {"image", "UE5HLTE="},
                    {"editingId", nullptr}};
    }
    // A record as the detector screen writes it: the colour is under "colorHex", and there is no
    // id, "shape" or "editingId". Two calls with one label give equal records, which the tests on
    // ids rely on.
    static Json detectorRecord(const char* label)
    {
        return Json{{"label", label},        {"type", "face"},
                    {"image", "UE5HLTI="},   {"points", Json::array({{{"x", 3}, {"y", 4}}, {{"x", 30}, {"y", 40}}})},
                    {"drawWidth", 224},      {"drawHeight", 224},
                    {"colorHex", "#2196F3"}, {"opacity", 0.4}};
    }
};

TEST(PictureDraftColours, TextsWrittenAndRead)
{
    EXPECT_EQ(PictureDrafts::toHex(QColor::fromRgba(0xFF4CAF50)), "#4CAF50");
    EXPECT_EQ(PictureDrafts::toHex(QColor::fromRgbF(0.5f, 0.5f, 0.5f)), "#808080");  // 127.5 rounds up
    EXPECT_EQ(PictureDrafts::toHex(QColor::fromRgbF(1.0f, 0.5f, 0.0f)), "#FF8000");
    EXPECT_EQ(PictureDrafts::toHex(QColor::fromRgba(0x102196F3)), "#2196F3");  // alpha left out

    // Three digits are doubled, with or without "#"; eight digits carry alpha first. Channels
    // above 255 are clamped, so 300 becomes FF, and the alpha of rgba() is ignored. Of nine digits
    // the last eight count: 1ff2196f3 reads as ff2196f3. Empty text, names, a wrong number of
    // digits and non-hex letters fall back to FF4CAF50.
    const struct {
        const char* text;
        QRgb argb;
    } cases[] = {
        {"#0f0", 0xFF00FF00},
        {"0x80FF0000", 0x80FF0000},
        {"rgb(300, 0, 12)", 0xFFFF000C},
        {"rgba(1,2,3,0.5)", 0xFF010203},
        {"Color(0xff2196f3)", 0xFF2196F3},
        {"Color(0x1ff2196f3)", 0xFF2196F3},
        {"", 0xFF4CAF50},
        {"blue", 0xFF4CAF50},
        {" #4CAF50 ", 0xFF4CAF50},
        {"#12345", 0xFF4CAF50},
        {"#GGGGGG", 0xFF4CAF50},
        {"4cf", 0xFF44CCFF},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PictureDrafts::fromHex(QString::fromLatin1(c.text)).rgba(), c.argb) << c.text;
}

TEST_F(PictureDraftsTest, EachScreenReadsTheOthersRecordsWithItsOwnDefaults)
{
    // One record with an id and two without, so that the first load has ids to hand out.
    store(Json::array({uploadsRecord("1700000000000", "Rex"), detectorRecord("Ann"), detectorRecord("Bob")}));

    const QList<PictureDraft> detector = PictureDrafts(Dialect::aiDetector).loadPending();
    ASSERT_EQ(detector.size(), 3);
    EXPECT_EQ(detector[0].colorHex, "#00FF00");  // the uploads screen's "color" is not its key
    EXPECT_EQ(detector[0].shape, "box");
    EXPECT_EQ(detector[1].colorHex, "#2196F3");
    EXPECT_EQ(detector[1].shape, "box");  // a face without "shape"

    // Drops the preferences held in memory, so the second screen sees what the first one really
    // wrote to the file.
    restart();
    const QList<PictureDraft> uploads = PictureDrafts(Dialect::uploads).loadPending();
    ASSERT_EQ(uploads.size(), 3);
    EXPECT_EQ(uploads[0].colorHex, "#F44336");
    // The image arrives decoded from its base64 text.
    EXPECT_EQ(uploads[0].bytes, "PNG-1");
    EXPECT_EQ(uploads[1].colorHex, "#00FF00");
    EXPECT_EQ(uploads[1].shape, "region");  // the uploads screen's default
    // Records written without an id got one each, different, and kept in the file.
    EXPECT_FALSE(uploads[1].id.isEmpty());
    // Ids must differ between drafts, since removing and merging go by id and two records may
    // share label and content.
    EXPECT_NE(uploads[1].id, uploads[2].id);
    EXPECT_NE(uploads[1].id, uploads[0].id);
    EXPECT_EQ(stored()[1]["id"], uploads[1].id.toStdString());
    EXPECT_EQ(detector[1].id, uploads[1].id);  // the first reader named them for both
}

TEST_F(PictureDraftsTest, ABadOrNullValueHidesNoOtherDraftAndSurvivesTheNextWrite)
{
    // Five records in this order: null points, points given as text, an image that is not base64,
    // a null "editingId", and a bare number. The first and fourth read; the other three must be
    // counted and kept.
    Json nullPoints = uploadsRecord("1", "NullPoints");
    nullPoints["points"] = nullptr;
    Json textPoints = uploadsRecord("2", "TextPoints");
    textPoints["points"] = "[1,2]";
    Json badImage = uploadsRecord("3", "BadImage");
    badImage["image"] = "not base64!";
    Json nullEditing = detectorRecord("NullEditing");
    nullEditing["editingId"] = nullptr;
    store(Json::array({nullPoints, textPoints, badImage, nullEditing, 42}));

    PictureDrafts detector(Dialect::aiDetector);
    QList<PictureDraft> drafts = detector.loadPending();
    // The uploads screen's record with null points lacks nothing the
    // detector needs; its null points read as none.
    ASSERT_EQ(drafts.size(), 2);
    EXPECT_EQ(drafts[0].label, "NullPoints");
    EXPECT_TRUE(drafts[0].points.isEmpty());
    EXPECT_EQ(drafts[1].label, "NullEditing");
    EXPECT_FALSE(drafts[1].editingId.has_value());
    // Two drafts read and three records did not, which accounts for the five stored.
    EXPECT_EQ(detector.unreadableCount(), 3);

    // Changed before the removal, which shifts the indexes: NullEditing is at 1 here and at 0
    // afterwards.
    drafts[1].opacity = 0.8;
    drafts.removeFirst();
    // The list passed in holds one draft, but the write must not drop what the screen could not
    // read: three unreadable records and one draft make the four below, in their old order.
    ASSERT_TRUE(detector.persistPending(drafts));
    const Json after = stored();
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(after[0], textPoints);
    EXPECT_EQ(after[1], badImage);
    EXPECT_EQ(after[2]["label"], "NullEditing");
    EXPECT_EQ(after[2]["opacity"], 0.8);
    // An absent editing id is written by leaving the key out, not as null.
    EXPECT_FALSE(after[2].contains("editingId"));
    EXPECT_EQ(after[3], 42);
}

TEST_F(PictureDraftsTest, AListThatIsNoArrayIsKeptAsideBeforeAWriteReplacesIt)
{
    // The entry as a whole does not parse here, so there are no single records to carry over as in
    // the test above.
    prefs().setString(PictureDrafts::kPendingKey, "{not json");
    PictureDrafts uploads(Dialect::uploads);
    EXPECT_TRUE(uploads.loadPending().isEmpty());
    PictureDraft d;
    d.label = "Rex";
    ASSERT_TRUE(uploads.persistPending({d}));
    // The old text is copied to a second key before the new list takes its place, so it can still
    // be recovered.
    EXPECT_EQ(prefs().getString("uploads_pending_v1_unreadable"), "{not json");
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_EQ(stored()[0]["label"], "Rex");
}

TEST_F(PictureDraftsTest, TwoScreensWritingKeepEachOthersDraftsAndRemoveByUniqueId)
{
    store(Json::array({detectorRecord("Ann"), detectorRecord("Ann"), uploadsRecord("7", "Rex")}));
    PictureDrafts detector(Dialect::aiDetector);
    PictureDrafts uploads(Dialect::uploads);
    // The order of the two loads matters: the detector's load gives the "Ann" records their ids,
    // and the uploads load then reads the same ids. From here on both screens hold the same three
    // drafts.
    QList<PictureDraft> mine = detector.loadPending();
    QList<PictureDraft> theirs = uploads.loadPending();
    ASSERT_EQ(mine.size(), 3);
    ASSERT_EQ(theirs.size(), 3);

    // The uploads screen adds a draft and re-colours its own after the
    // detector screen read the list.
    PictureDraft added;
    added.label = "Tom";
    added.bytes = "JPG";
    theirs.append(added);
    // Index 2 is Rex; the new draft went to the end, so the earlier positions still hold.
    theirs[2].colorHex = "#FF9800";
    ASSERT_TRUE(uploads.persistPending(theirs));

    // The detector screen removes one of the two id-less "Ann" drafts.
    const QString removed = mine[0].id;
    mine.removeFirst();
    // This list is out of date: it lacks Tom and has Rex in the old colour. The write has to tell
    // a draft the screen removed (the first "Ann") from one it has not seen (Tom), and a draft it
    // changed from one it merely still holds (Rex).
    ASSERT_TRUE(detector.persistPending(mine));

    const QList<PictureDraft> after = PictureDrafts(Dialect::uploads).loadPending();
    QStringList labels;
    for (const PictureDraft& d : after) {
        labels << d.label;
        EXPECT_NE(d.id, removed);
    }
    // One "Ann" is left of two: a removal by label would have taken both.
    EXPECT_EQ(labels, (QStringList{"Ann", "Rex", "Tom"}));
    // The detector screen did not touch Rex: the uploads screen's colour stays.
    EXPECT_EQ(after[1].colorHex, "#FF9800");
    // Rex also keeps the uploads screen's key; the detector's write must not turn the record into
    // its own form.
    EXPECT_EQ(stored()[1]["color"], "#FF9800");
    EXPECT_FALSE(stored()[1].contains("colorHex"));
}

TEST_F(PictureDraftsTest, CanvasDraftRoundTripsThroughItsPictureFile)
{
    PictureDrafts drafts(Dialect::uploads);
    CanvasDraft canvas;
    canvas.label = "Rex";
    canvas.type = "object";
    canvas.image = "JPEG-BYTES";
    canvas.points = {{1, 2}, {3, 4}};
    canvas.editingId = "p1";
    canvas.strokeWidth = 12;
    canvas.drawMode = "box";
    canvas.color = QColor::fromRgba(0xFFF44336);
    canvas.opacity = 0.6;
    // The canvas has no basis of its own, so the size passed here is saved as one. The picture's
    // bytes go to a file and the settings to the preferences.
    ASSERT_TRUE(drafts.saveCanvasDraft(canvas, QSizeF(640, 360)));
    QFile file(PictureDrafts::canvasImagePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "JPEG-BYTES");

    // The argument supplies the values to keep where a stored one is not accepted; a default
    // canvas will do, as nothing is out of range yet.
    std::optional<CanvasDraft> back = drafts.loadCanvasDraft(CanvasDraft());
    ASSERT_TRUE(back);
    CanvasDraft expected = canvas;
    expected.basis = QSizeF(640, 360);  // the area's size stood for the missing basis
    EXPECT_EQ(*back, expected);

    // A stroke width out of its range keeps the current one, and only that.
    Json d = Json::parse(prefs().getString(PictureDrafts::kCanvasKey)->toStdString());
    d["strokeWidth"] = 40;
    // Refused like the width of 40, although 0.6 was accepted above, so the result has the current
    // 0.2.
    d["opacity"] = 0.95;
    prefs().setString(PictureDrafts::kCanvasKey, QString::fromStdString(d.dump()));
    CanvasDraft current;
    current.strokeWidth = 8;
    current.opacity = 0.2;
    back = drafts.loadCanvasDraft(current);
    ASSERT_TRUE(back);
    // Both values come from the current canvas, while points, draw mode and colour still come from
    // the stored draft: one refused value does not discard the rest.
    EXPECT_EQ(back->strokeWidth, 8);
    EXPECT_EQ(back->opacity, 0.2);
    EXPECT_EQ(back->points, canvas.points);
    EXPECT_EQ(back->drawMode, "box");
    EXPECT_EQ(back->color, canvas.color);

    // The picture file gone: the settings restore without picture or region.
    ASSERT_TRUE(QFile::remove(PictureDrafts::canvasImagePath()));
    back = drafts.loadCanvasDraft(CanvasDraft());
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->image.isEmpty());
    EXPECT_EQ(back->label, "Rex");
    EXPECT_EQ(back->drawMode, "box");
    // Points and editing id belong to the picture, so they go with it; label and draw mode make
    // sense without one.
    EXPECT_TRUE(back->points.isEmpty());
    EXPECT_FALSE(back->editingId);

    // Clearing must also work when the picture file is already gone.
    drafts.clearCanvasDraft();
    EXPECT_FALSE(prefs().contains(PictureDrafts::kCanvasKey));
    EXPECT_FALSE(drafts.loadCanvasDraft(CanvasDraft()));
}

TEST_F(PictureDraftsTest, ClearingRemovesOnlyTheDraftsOwnFile)
{
    const QString other = root() + "/keep.txt";
    QFile f(other);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    // The stored path names a file outside the drafts' own location, and one that does exist, so a
    // load or a clear that followed the path would show.
    prefs().setString(PictureDrafts::kCanvasKey,
                      QString::fromStdString(Json{{"imagePath", other.toStdString()}, {"label", "Rex"}}.dump()));
    PictureDrafts drafts(Dialect::uploads);
    const std::optional<CanvasDraft> back = drafts.loadCanvasDraft(CanvasDraft());
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->image.isEmpty());  // another file is never read as the picture
    drafts.clearCanvasDraft();
    // Clearing drops the entry but leaves a file that is not the drafts' own picture.
    EXPECT_TRUE(QFile::exists(other));
    EXPECT_FALSE(prefs().contains(PictureDrafts::kCanvasKey));
}

TEST_F(PictureDraftsTest, LabelsAndSelection)
{
    PictureDrafts drafts(Dialect::uploads);
    // With nothing stored the result is no value, not an empty list.
    EXPECT_FALSE(drafts.loadLabels());
    ASSERT_TRUE(drafts.persistLabels({{"Rex", "object"}, {"Ann", "face"}}));
    EXPECT_EQ(drafts.loadLabels(), (QList<casoru::LabelType>{{"Rex", "object"}, {"Ann", "face"}}));
    // The selection is stored without a type; it is looked up in the saved labels, where Ann is a
    // face.
    prefs().setString(PictureDrafts::kLastKey, R"({"label": "Ann"})");
    EXPECT_EQ(drafts.loadSelection(), (casoru::LabelType{"Ann", "face"}));
    // One entry lacks its type and the other is a number. Unlike pending drafts, which are read
    // one by one, the label list is refused as a whole.
    prefs().setString(PictureDrafts::kLabelsKey, R"([{"label": "Rex"}, 3])");
    EXPECT_FALSE(drafts.loadLabels());
}

}  // namespace

namespace {

// Each entry is purged on its own: one that does not read stays as stored
// and keeps no other from being purged; a label is the exact label and type.
TEST_F(PictureDraftsTest, PurgingALabelHandlesEachEntryOnItsOwn)
{
    // Returns the text as stored, so an entry that must stay untouched can be compared character
    // by character.
    const auto text = [this](const char* key) { return prefs().getString(QString::fromLatin1(key)); };
    // A flag makes one of the entries unreadable; the others must still be purged in that round.
    struct Case {
        const char* name;
        bool badLabels;
        bool badPending;
    };
    for (const Case& c : {Case{"all readable", false, false}, Case{"labels unreadable", true, false},
                          Case{"pending unreadable", false, true}}) {
        // Names the case in failure messages, as the same checks run three times.
        SCOPED_TRACE(c.name);
        // The bare "Ann" string makes the first list unreadable, although a matching label stands
        // before it. The readable list has a label that differs in case alone and one stored as a
        // number.
        const Json labels = c.badLabels
            ? Json::array({Json{{"label", "Ann"}, {"type", "face"}}, "Ann"})
            : Json::array({Json{{"label", "Ann"}, {"type", "face"}}, Json{{"label", "ann"}, {"type", "face"}},
                           Json{{"label", 7}, {"type", "object"}}});
        prefs().setString(PictureDrafts::kLabelsKey, QString::fromStdString(labels.dump()));
        // The array is cut off before its end, so the text does not parse. The readable list has
        // one match, the detector's "Ann"; the rest differ in case or type, or are no record.
        if (c.badPending)
            prefs().setString(PictureDrafts::kPendingKey, QStringLiteral("[{\"label\": \"Ann\""));
        else
            store(Json::array({detectorRecord("Ann"), detectorRecord("ann"), "7", uploadsRecord("u1", "Ann")}));
        // Label and type both match, so this draft is to be removed; the selection below differs
        // in type and is to stay.
        prefs().setString(PictureDrafts::kCanvasKey, QStringLiteral("{\"label\":\"Ann\",\"type\":\"face\"}"));
        prefs().setString(PictureDrafts::kLastKey, QStringLiteral("{\"label\":\"Ann\",\"type\":\"object\"}"));
        // Taken before the purge and after this round's writes, since each round stores its
        // entries anew.
        const std::optional<QString> labelsBefore = text(PictureDrafts::kLabelsKey);
        const std::optional<QString> pendingBefore = text(PictureDrafts::kPendingKey);

        PictureDrafts(Dialect::aiDetector).purgeLabel({"Ann", "face"});

        // A readable list is written back without the match, and the number 7 comes out as the
        // text "7".
        if (c.badLabels)
            EXPECT_EQ(text(PictureDrafts::kLabelsKey), labelsBefore);
        else
            EXPECT_EQ(
                Json::parse(text(PictureDrafts::kLabelsKey)->toStdString()),
                Json::array({Json{{"label", "ann"}, {"type", "face"}}, Json{{"label", "7"}, {"type", "object"}}}));
        // The remaining records must equal the stored ones exactly: the purge adds no id to "ann",
        // though loading the drafts would.
        if (c.badPending)
            EXPECT_EQ(text(PictureDrafts::kPendingKey), pendingBefore);
        else  // the uploads screen's "Ann" draft is an object label
            EXPECT_EQ(stored(), Json::array({detectorRecord("ann"), "7", uploadsRecord("u1", "Ann")}));
        // These two hold in all three cases, so an unreadable list does not stop the purge from
        // reaching the canvas draft.
        EXPECT_FALSE(prefs().contains(PictureDrafts::kCanvasKey));
        EXPECT_TRUE(prefs().contains(PictureDrafts::kLastKey));
    }
}

}  // namespace
