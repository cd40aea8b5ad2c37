// The voice command rules as tables: what a sentence asks, which name it
// reaches, and the status sentences read from cached states.
#include <gtest/gtest.h>

#include "app/features/edge_ai/domain/iot_command_grammar.h"
#include "tests/features/edge_ai/voice_test_print.h"
#include "tests/support/case_name.h"

using namespace casoru;
using namespace casoru::voicegrammar;

namespace {

// Builds a plug from socket names and states. Socket ids count from "1" in list order, so
// {{"Lamp", true}, {"", false}} gives socket "1" on and socket "2" unnamed and off. Without the
// last argument the plug has no sockets.
ExtensionModel plug(const QString& id, const QString& name, QList<std::pair<QString, bool>> sockets = {})
{
    ExtensionModel p;
    p.deviceId = id;
    p.deviceName = name;
    int n = 0;
    for (const auto& [socketName, on] : sockets) {
        SocketModel s;
        s.id = QString::number(++n);
        s.name = socketName;
        s.status = on;
        p.sockets.append(s);
    }
    return p;
}

enum class Asks { list, status, off, on, undecided };

struct IntentCase {
    const char* sentence;
    Asks asks;
};

// What handleUtterance decides before any name is matched, in its order.
Asks classify(const QString& text)
{
    // The checks below get trimmed, lower-case text. Their order decides sentences that fit more
    // than one: "is the desk lamp on" holds "on", but is taken as a status question before
    // desiredState is asked.
    const QString said = text.trimmed().toLower();
    if (isListRequest(said))
        return Asks::list;
    if (isStatusQuery(said))
        return Asks::status;
    switch (desiredState(said)) {
    case Desired::off: return Asks::off;
    case Desired::on: return Asks::on;
    case Desired::undecided: return Asks::undecided;
    }
    // The switch covers every enumerator, so this is reached only by a value outside the enum; it
    // also gives the function a return on every path.
    return Asks::undecided;
}

class IntentTable : public ::testing::TestWithParam<IntentCase> {};

// Checks two functions against one row. "lamp on please" asks for on, while "online lamp" is
// undecided, so "on" counts as a word and not as the start of a longer one.
TEST_P(IntentTable, SentenceAsks)
{
    const IntentCase& c = GetParam();
    EXPECT_EQ(classify(QString::fromUtf8(c.sentence)), c.asks) << c.sentence;
    // Gets the raw sentence, unlike the checks inside classify, so it has to cope with capitals
    // and outer blanks itself, as in "  hows the heater". It is true for everything except
    // undecided.
    EXPECT_EQ(looksLikeDeviceIntent(QString::fromUtf8(c.sentence)), c.asks != Asks::undecided) << c.sentence;
}

INSTANTIATE_TEST_SUITE_P(Grammar, IntentTable,
                         ::testing::Values(
                             // Off phrases go first: "deactivate" holds "activate", "closet" holds "close".
                             IntentCase{"Deactivate the fan", Asks::off}, IntentCase{"Open the garage", Asks::on},
                             IntentCase{"Is the desk lamp on", Asks::status},
                             IntentCase{"what devices do I have", Asks::list},
                             IntentCase{"Switch on the closet light", Asks::off},
                             IntentCase{"What can I control?", Asks::list}, IntentCase{"Turn the lamp off", Asks::off},
                             IntentCase{"turn on the lamp", Asks::on}, IntentCase{"close the blind", Asks::off},
                             IntentCase{"stop the fan", Asks::off}, IntentCase{"  hows the heater", Asks::status},
                             IntentCase{"give me the state of the tv", Asks::status},
                             IntentCase{"lamp on please", Asks::on}, IntentCase{"online lamp", Asks::undecided},
                             IntentCase{"the desk lamp", Asks::undecided}, IntentCase{"", Asks::undecided},
                             IntentCase{"Turn everything off", Asks::off}),
                         [](const ::testing::TestParamInfo<IntentCase>& info) {
                             // Test names must be unique and made of letters, digits and
                             // underscores. The index keeps apart sentences that look alike once
                             // other characters are gone, and gives the empty sentence a name.
                             return casoru::testing::caseName(info.index, info.param.sentence);
                         });

TEST(Grammar, TokensKeepOnlyLatinLettersAndDigits)
{
    // Everything outside a-z and 0-9 separates tokens: the apostrophe splits "what" from "s", the
    // hyphen "tv" from "2", and the accented first letter is lost, which leaves "tat".
    EXPECT_EQ(tokens(QStringLiteral("What's the TV-2 état?")), (QStringList{"what", "s", "the", "tv", "2", "tat"}));
    EXPECT_EQ(tokens(QStringLiteral("  \t ")), QStringList{});
    // A text with no Latin letter or digit gives no tokens at all, which is why a name written
    // that way cannot be matched in the table further down.
    EXPECT_EQ(tokens(QStringLiteral("\u0686\u0631\u0627\u063A")), QStringList{});
}

// The expected values are one minus the edit distance over the longer length. "livng" to "living"
// is one edit in six letters, 1 - 1/6 = 0.83; "tc" to "tv" is one in two, 0.5. Two empty strings
// count as equal.
struct SimilarityCase {
    const char* a;
    const char* b;
    double expected;
};

class SimilarityTable : public ::testing::TestWithParam<SimilarityCase> {};

TEST_P(SimilarityTable, Similarity)
{
    const SimilarityCase& c = GetParam();
    // The table gives two decimals, so the tolerance has to cover the rounding: 0.8333 against
    // 0.83 is off by 0.0033, within 0.005.
    EXPECT_NEAR(similarity(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.expected, 0.005)
        << c.a << " / " << c.b;
}

INSTANTIATE_TEST_SUITE_P(Grammar, SimilarityTable,
                         ::testing::Values(SimilarityCase{"livng", "living", 0.83}, SimilarityCase{"tc", "tv", 0.5},
                                           SimilarityCase{"lamp", "lamb", 0.75}, SimilarityCase{"fan", "fun", 0.67},
                                           SimilarityCase{"", "", 1.0}, SimilarityCase{"", "abc", 0.0},
                                           SimilarityCase{"kitten", "sitting", 1.0 - 3.0 / 7.0}),
                         [](const ::testing::TestParamInfo<SimilarityCase>& info) {
                             // Joins both words into the test name. The index in front also keeps
                             // the rows with empty words valid and distinct.
                             return casoru::testing::caseName(info.index,
                                                              std::string(info.param.a) + "_" + info.param.b);
                         });

struct MatchCase {
    const char* sentence;
    const char* name;
    bool matches;
};

class NameMatchTable : public ::testing::TestWithParam<MatchCase> {};

// A name matches when enough of its own words are found in the sentence. One word of three ("lamp"
// for "Living Room Lamp") is too little, and so is one of two ("desk" for "Desk lamp"). Extra
// words in the sentence do no harm.
TEST_P(NameMatchTable, CoverageAboveTheThreshold)
{
    const MatchCase& c = GetParam();
    // The name under test belongs to the single socket. The plug around it has a fixed name that
    // plays no part, since matchSocket looks for sockets.
    const QList<ExtensionModel> devices = {plug("p1", "Plug", {{QString::fromUtf8(c.name), false}})};
    const auto hit = matchSocket(devices, tokens(QString::fromUtf8(c.sentence)));
    EXPECT_EQ(hit.has_value(), c.matches) << c.sentence << " / " << c.name << " coverage "
                                          << coverage(QString::fromUtf8(c.name), tokens(QString::fromUtf8(c.sentence)));
}

// Words may differ a little: "livng" passes for "living" at 0.83, while "tc" for "tv" at 0.5 does
// not. Some words also stand for others, as "telly" for "TV" and "fridge" for "Refrigerator".
INSTANTIATE_TEST_SUITE_P(
    Grammar, NameMatchTable,
    ::testing::Values(
        // lamp and light both become light.
        MatchCase{"turn on bedroom lamp", "Bedroom Light", true},
        MatchCase{"Turn on the lamp", "Living Room Lamp", false},
        MatchCase{"turn on living room lamp", "Living Room Lamp", true},
        MatchCase{"turn on the livng room lamp", "Living Room Lamp", true}, MatchCase{"turn on the tc", "TV", false},
        MatchCase{"turn on the telly", "TV", true}, MatchCase{"switch off the fridge", "Refrigerator", true},
        // Names of stop words only, or of letters outside a-z, never match.
        MatchCase{"turn on the", "The", false},
        MatchCase{"turn on \u0686\u0631\u0627\u063A", "\u0686\u0631\u0627\u063A", false},
        // Two-token names need both.
        MatchCase{"turn on the desk", "Desk lamp", false}, MatchCase{"turn off desk lamp", "Desk lamp", true}),
    [](const ::testing::TestParamInfo<MatchCase>& info) {
        // A sentence may appear with different names, so both go into the test name.
        return casoru::testing::caseName(info.index, std::string(info.param.sentence) + "_" + info.param.name);
    });

TEST(Grammar, TiesGoToTheEarlierEntryAndSocketsComeBeforeDevices)
{
    // Three things are called Lamp: a socket of each plug and the second plug itself. The two
    // sockets differ in state, so the word "off" in the answer shows which of them was picked.
    const QList<ExtensionModel> devices = {
        plug("p1", "Heater", {{"Lamp", false}}),
        plug("p2", "Lamp", {{"Lamp", true}, {"", false}}),
    };
    const QStringList words = tokens(QStringLiteral("turn on the lamp"));
    const auto socket = matchSocket(devices, words);
    ASSERT_TRUE(socket);
    // The match holds positions in the lists, not ids: device 0, socket 0. The equally good socket
    // of the second plug loses because it comes later.
    EXPECT_EQ(socket->device, 0);
    EXPECT_EQ(socket->socket, 0);
    // The plug named Lamp matches too, but a socket wins the status answer.
    ASSERT_TRUE(matchExtension(devices, words));
    // Also a position: the second plug in the list.
    EXPECT_EQ(*matchExtension(devices, words), 1);
    EXPECT_EQ(statusAnswer(devices, words), (IotCommandResult{true, "Lamp is off."}));
}

TEST(Grammar, StatusAnswers)
{
    // Unnamed sockets cannot be asked for by name, so a question about their plug gets a count. A
    // name with "%2" in it has to come through unchanged, which would go wrong if it were put into
    // a pattern that is then filled in again.
    const QList<ExtensionModel> devices = {
        plug("p1", "Desk", {{"", true}, {"", true}, {"", false}}),
        plug("p2", "Heater", {{"", true}}),
        plug("p3", "Garage %2 door"),
        plug("p4", "Kettle", {{"Kettle socket", true}}),
    };
    struct Case {
        const char* sentence;
        IotCommandResult expected;
    };
    // "socket" or "sockets" follows the total, not the number switched on: 2 of 3 sockets, 1 of 1
    // socket. A named socket is answered by its own state, and an unknown name gives ok = false
    // with a hint.
    const Case cases[] = {
        {"is the desk on", {true, "Desk: 2 of 3 sockets on."}},
        {"how is the heater", {true, "Heater: 1 of 1 socket on."}},
        {"is the garage door on", {true, "Garage %2 door has no sockets."}},
        {"is the kettle socket on", {true, "Kettle socket is on."}},
        {"is the toaster on", {false, "I could not find that device. Say \"what can I control\" to hear the list."}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(statusAnswer(devices, tokens(QString::fromUtf8(c.sentence))), c.expected) << c.sentence;
}

}  // namespace
