#pragma once
// Reads one HTTP/1.1 request as it arrives on a LAN signalling connection,
// refusing early what the server never takes: another method than POST
// (405, before any body), a body announced larger than the cap (413, never
// read), chunked bodies, a request line or header section that is not
// HTTP, and the signature header given twice (500).
//
//   LanHttpRequestReader reader;
//   switch (reader.feed(socket->readAll())) {
//   case LanHttpRequestReader::State::needMore: break;
//   case LanHttpRequestReader::State::complete: serve(reader.request()); break;
//   case LanHttpRequestReader::State::refused: answer(reader.refusalStatus()); break;
//   }

#include <QByteArray>
#include <QString>

#include <optional>

namespace casoru {

struct LanHttpRequest {
    QByteArray method;
    // The target's path; the query is dropped.
    QString path;
    std::optional<QByteArray> auth;
    QByteArray body;
};

class LanHttpRequestReader {
public:
    static constexpr qsizetype kMaxBodyBytes = 64 * 1024;
    static constexpr qsizetype kMaxHeadBytes = 16 * 1024;
    enum class State { needMore, complete, refused };

    State feed(const QByteArray& bytes);
    State state() const { return state_; }
    const LanHttpRequest& request() const { return request_; }
    int refusalStatus() const { return status_; }
    // Why the request was refused, for the log.
    const QString& refusalReason() const { return reason_; }

private:
    State refuse(int status, const QString& reason);
    State readHead();

    QByteArray buffer_;
    bool headDone_ = false;
    qsizetype contentLength_ = 0;
    State state_ = State::needMore;
    int status_ = 0;
    QString reason_;
    LanHttpRequest request_;
};

// The status line's code of an HTTP response head, or nullopt.
std::optional<int> lanHttpResponseStatus(const QByteArray& head);

}  // namespace casoru
