#pragma once
// The support assistant's service for tests: HTTPS on loopback (test CA),
// its own port apart from the fake backend, scripted answers per step and
// a log of every request.
//
//   FakeSupportService support;                      // listens; trusts its CA
//   support.useAsSupportBase();                      // AppConfig::supportBaseUrl points here
//   support.starts = {FakeSupportService::job("j1")};
//   support.polls = {FakeSupportService::running(), FakeSupportService::done("c1", "hi")};
//   support.voiceTurns = {FakeSupportService::voiceAnswer({{"transcript", "fan"}})};
//   support.requestsTo("GET", "/conversation/result/j1").size();
//   FakeSupportService::formParts(support.requestsTo("POST", "/voice/turn").at(0));
//
// Each queue answers its requests in order and repeats its last answer; an
// empty queue answers 404. POST "/conversation/<id>/close" answers `close`.

#include <QByteArray>
#include <QList>
#include <QString>

#include <deque>

#include "tests/support/fake_backend.h"

namespace casoru::testing {

class FakeSupportService {
public:
    FakeSupportService();

    QString baseUrl() const { return backend_.baseUrl(); }
    FakeBackend& backend() { return backend_; }
    // Makes the installed configuration's support address this service.
    void useAsSupportBase() const;

    std::deque<FakeResponse> starts;      // POST /conversation/turn-async
    std::deque<FakeResponse> polls;       // GET /conversation/result/<job>
    std::deque<FakeResponse> voiceTurns;  // POST /voice/turn
    FakeResponse close = FakeResponse::json(200, Json{{"ok", true}});

    static FakeResponse job(const QString& id) { return FakeResponse::json(200, Json{{"job_id", id.toStdString()}}); }
    static FakeResponse running() { return FakeResponse::json(200, Json{{"status", "running"}}); }
    static FakeResponse done(const QString& conversationId, const QString& text);
    static FakeResponse voiceAnswer(const Json& fields) { return FakeResponse::json(200, fields); }

    const QList<RecordedRequest>& requests() const { return backend_.requests(); }
    QList<RecordedRequest> requestsTo(const QString& method, const QString& path) const
    {
        return backend_.requestsTo(method, path);
    }

    struct FormPart {
        QString name;
        QString fileName;
        QString contentType;
        QByteArray data;
    };
    // The parts of a multipart/form-data request, in the order sent.
    static QList<FormPart> formParts(const RecordedRequest& request);

private:
    static FakeResponse next(std::deque<FakeResponse>& queue);
    FakeBackend backend_;
};

}  // namespace casoru::testing
