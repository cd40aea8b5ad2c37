// The voice sheet's question callback: an engine on this computer first,
// else the account's cloud chat against the fake backend over TLS on
// loopback, in the room the first answer names; what counts as a reply.

#include <QRegularExpression>

#include <optional>
#include <vector>

#include "app/core/service_registry.h"
#include "app/features/voice_ai/presentation/voice_chat_overlay_state.h"
#include "app/shared/services/api_response.h"
#include "tests/support/api_fixture.h"
#include "tests/support/async_test.h"
#include "tests/support/scripted_local_engine.h"
#include "tests/support/virtual_clock.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Taken from the class itself, so the tests follow the sentence if its wording changes.
const QString kSorry = QString::fromUtf8(VoiceChatOverlayState::kNoReply);

class VoiceChatAsk : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        // The registry gets a pointer to the fixture's own engine, so a test can script the
        // engine's reply and read what it was asked while the overlay state is using it.
        ServiceRegistry::current().borrow<LocalMcpToolLoop>(&engine);
        signIn("u1", "tok", "r1");
    }

    // Answers the cloud questions in order; the last one repeats.
    void answers(std::vector<FakeResponse> list)
    {
        // Shared, because the queue must outlive this call and copies of the handler must draw
        // from the same one. The list may not be empty: front() needs an element.
        auto queue = std::make_shared<std::vector<FakeResponse>>(std::move(list));
        backend->route("POST", "/ChatRoom/sendMessage", [queue](const RecordedRequest&) {
            FakeResponse next = queue->front();
            // The last answer is left in place. With two answers, the third question gets the
            // second answer again, and a single answer serves any number of questions.
            if (queue->size() > 1)
                queue->erase(queue->begin());
            return next;
        });
    }
    QList<RecordedRequest> sent() const { return backend->requestsTo("POST", "/ChatRoom/sendMessage"); }

    VirtualClock clock;
    ScriptedLocalEngine engine;
};

FakeResponse answer(const Json& data)
{
    return FakeResponse::envelope(data);
}

}  // namespace

TEST_F(VoiceChatAsk, CloudQuestionsKeepToTheRoomTheAnswersName)
{
    // One conversation: how the sheet was opened, what the server answers, and then the request
    // paths, last reply and held room that should result.
    struct Case {
        const char* name;
        std::optional<QString> openedWith;  // none: opened without a room
        std::vector<FakeResponse> answers;
        int questions;
        QStringList paths;
        QString reply;  // of the last question
        std::optional<QString> held;
    };
    // The message is blank and the first room entry has no receivedMessage, so the reply has to
    // come from the second entry, "hi".
    const Json roomReply{{"message", "  "},
                         {"chatRoom", {{"messages", {Json{{"role", "user"}}, Json{{"receivedMessage", "hi"}}}}}}};
    // In the opener's case, question 1 goes to r1, its answer names r2, and question 2 goes to r2,
    // which stays held. In the PascalCase one the second answer has no id, and r9 is kept. An
    // empty room id is held as it is but left out of the query.
    const Case cases[] = {
        {"no room",
         std::nullopt,
         {answer(Json{{"message", "hi"}})},
         1,
         {"/ChatRoom/sendMessage?userId=u1"},
         "hi",
         std::nullopt},
        {"PascalCase id carries on",
         std::nullopt,
         {answer(Json{{"ChatRoomId", "r9"}, {"message", "hi"}}), answer(Json{{"message", "again"}})},
         2,
         {"/ChatRoom/sendMessage?userId=u1", "/ChatRoom/sendMessage?userId=u1&chatRoomId=r9"},
         "again",
         "r9"},
        {"empty room id",
         QString(""),
         {answer(Json{{"message", "hi"}})},
         1,
         {"/ChatRoom/sendMessage?userId=u1"},
         "hi",
         QString("")},
        {"opener's room, then the named one",
         QString("r1"),
         {answer(Json{{"chatRoomId", "r2"}, {"message", "ok"}})},
         2,
         {"/ChatRoom/sendMessage?userId=u1&chatRoomId=r1", "/ChatRoom/sendMessage?userId=u1&chatRoomId=r2"},
         "ok",
         "r2"},
        {"numeric room id in its text form",
         std::nullopt,
         {answer(Json{{"chatRoomId", 42}, {"message", "ok"}})},
         2,
         {"/ChatRoom/sendMessage?userId=u1", "/ChatRoom/sendMessage?userId=u1&chatRoomId=42"},
         "ok",
         "42"},
        {"blank message, room's last received",
         std::nullopt,
         {answer(roomReply)},
         1,
         {"/ChatRoom/sendMessage?userId=u1"},
         "hi",
         std::nullopt},
        {"reply kept untrimmed",
         std::nullopt,
         {answer(Json{{"Message", " hi there "}})},
         1,
         {"/ChatRoom/sendMessage?userId=u1"},
         " hi there ",
         std::nullopt},
        {"nothing usable",
         std::nullopt,
         {answer(Json{{"message", " "}, {"chatRoom", {{"messages", Json::array({"hi"})}}}})},
         1,
         {"/ChatRoom/sendMessage?userId=u1"},
         kSorry,
         std::nullopt},
        {"not JSON",
         std::nullopt,
         {FakeResponse::text(200, "<html>oops</html>", "text/html")},
         1,
         {"/ChatRoom/sendMessage?userId=u1"},
         kSorry,
         std::nullopt},
        {"JSON of another shape",
         std::nullopt,
         {FakeResponse::json(200, Json::array({1, 2}))},
         1,
         {"/ChatRoom/sendMessage?userId=u1"},
         kSorry,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend->clearRequests();
        answers(c.answers);
        VoiceChatOverlayState st;
        // Not called for a case without a room, since an unset room and an empty one are told
        // apart in the held value.
        if (c.openedWith)
            st.setChatRoomId(*c.openedWith);
        QString reply;
        // Questions are numbered from 1 so that the body check below can tell the last one from
        // those before it.
        for (int i = 0; i < c.questions; ++i)
            reply = runSync(st.ask(QStringLiteral("question %1").arg(i + 1)));
        EXPECT_EQ(reply, c.reply);
        EXPECT_EQ(st.heldRoomId(), c.held);
        QStringList paths;
        // The raw path includes the query, so a missing, extra or reordered parameter fails the
        // comparison.
        for (const RecordedRequest& r : sent())
            paths << QString::fromUtf8(r.rawPath);
        EXPECT_EQ(paths, c.paths);
        ASSERT_FALSE(sent().isEmpty());
        // The whole body is compared: it holds the message alone, and the room travels only in the
        // query.
        EXPECT_EQ(sent().last().json,
                  Json({{"message", QStringLiteral("question %1").arg(c.questions).toStdString()}}));
    }
}

TEST_F(VoiceChatAsk, AnEngineHereAnswersFirstAndOnlyItsSilenceGoesToTheCloud)
{
    // What the local engine does with the question, and whether a cloud request should follow.
    struct Case {
        const char* name;
        std::optional<QString> engineReply;
        bool engineFails;
        int requests;
        QString reply;
    };
    // The failing engine still has a reply set, "never seen", which shows that its text is not
    // used once it fails.
    const Case cases[] = {
        {"engine answers", QString("local hi"), false, 0, "local hi"},
        {"engine has no answer", std::nullopt, false, 1, "cloud hi"},
        {"engine fails", QString("never seen"), true, 1, "cloud hi"},
        // A blank answer from the engine would leave the user with nothing.
        {"engine answers blank", QString("  "), false, 1, "cloud hi"},
    };
    // One answer is enough for all the cases, because the last one in the list repeats.
    answers({answer(Json{{"chatRoomId", "r9"}, {"message", "cloud hi"}})});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend->clearRequests();
        engine.reply = c.engineReply;
        engine.fail = c.engineFails;
        VoiceChatOverlayState st;
        st.setChatRoomId("r1");
        EXPECT_EQ(runSync(st.ask("hello")), c.reply);
        EXPECT_EQ(int(sent().size()), c.requests);
        // The engine is asked in every case, also when the cloud gives the reply. The list grows
        // across cases, hence last().
        EXPECT_EQ(engine.asked.last(), "hello");
        // A local answer leaves the room at r1, while a cloud answer names r9, which replaces it.
        EXPECT_EQ(st.heldRoomId(), c.requests ? std::optional<QString>("r9") : std::optional<QString>("r1"));
    }
}

TEST_F(VoiceChatAsk, ARefusedCloudQuestionFailsForTheConversationToShow)
{
    backend->route("POST", "/ChatRoom/sendMessage", FakeResponse::json(500, Json{{"message", "backend down"}}));
    VoiceChatOverlayState st;
    try {
        runSync(st.ask("hello"));
        // Reached only if ask() returns. The refusal has to come out as an exception and not as
        // the kNoReply sentence, which is kept for answers that arrive but hold nothing usable.
        ADD_FAILURE() << "a 500 gave a reply";
    } catch (const ApiException& e) {
        EXPECT_EQ(e.status(), 500);
    }
    // The sheet was opened without a room, and a refused question must not leave one behind.
    EXPECT_FALSE(st.heldRoomId().has_value());
}
