/*
 * Assembles one HTTP request from chunks of any size and reads the status code from a response
 * head. feed() collects bytes until the blank line, has readHead() check the head and take the
 * body length from it, then waits for exactly that many body bytes. complete and refused are
 * final: later bytes are ignored. A caller should use request() only once the state is complete,
 * because its fields are filled in along the way.
 */
#include "app/services/lan/lan_http_request.h"

#include <QList>
#include <QUrl>

#include <cctype>

namespace casoru {

namespace {

// Accepts letters, digits, "-", "_" and ".", a narrower set than HTTP allows in tokens. It serves
// for both the method and header names.
bool lanHttpIsToken(const QByteArray& text)
{
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.'))
            return false;
    }
    return true;
}

}  // namespace

// Drops the collected bytes and returns the new state, so callers can refuse and return in one
// statement.
LanHttpRequestReader::State LanHttpRequestReader::refuse(int status, const QString& reason)
{
    state_ = State::refused;
    status_ = status;
    reason_ = reason;
    buffer_.clear();
    return state_;
}

LanHttpRequestReader::State LanHttpRequestReader::feed(const QByteArray& bytes)
{
    if (state_ != State::needMore)
        return state_;
    buffer_.append(bytes);
    if (!headDone_) {
        // The method decides before the rest of the head: a GET is refused
        // as soon as its first word is in.
        const qsizetype lineEnd = buffer_.indexOf("\r\n");
        const qsizetype space = buffer_.indexOf(' ');
        if (space > 0 && (lineEnd < 0 || space < lineEnd)) {
            const QByteArray method = buffer_.left(space);
            if (!lanHttpIsToken(method))
                return refuse(500, QStringLiteral("malformed request line"));
            if (method != "POST")
                return refuse(405, QStringLiteral("method ") + QString::fromLatin1(method.left(32)));
        } else if (lineEnd >= 0 || buffer_.size() > 32) {
            // Reached when the first line ends without a word and a space, or when more than 32
            // bytes hold no such word. A short start such as "POS" falls through and waits for
            // more.
            return refuse(500, QStringLiteral("malformed request line"));
        }
        const qsizetype headEnd = buffer_.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            if (buffer_.size() > kMaxHeadBytes)
                return refuse(500, QStringLiteral("request head too large"));
            return state_;
        }
        // Measures the head itself, since the buffer may already hold body bytes as well. The
        // closing blank line counts: a head of 16384 bytes passes, one of 16385 does not.
        if (headEnd + 4 > kMaxHeadBytes)
            return refuse(500, QStringLiteral("request head too large"));
        if (readHead() == State::refused)
            return state_;
        buffer_.remove(0, headEnd + 4);
        headDone_ = true;
    }
    // Without a Content-Length the expected size is 0, so the request completes at the blank line
    // and any byte after it is refused.
    if (buffer_.size() > contentLength_)
        return refuse(500, QStringLiteral("more bytes than Content-Length"));
    if (buffer_.size() < contentLength_)
        return state_;
    request_.body = buffer_;
    buffer_.clear();
    state_ = State::complete;
    return state_;
}

LanHttpRequestReader::State LanHttpRequestReader::readHead()
{
    const qsizetype headEnd = buffer_.indexOf("\r\n\r\n");
    const QList<QByteArray> lines = buffer_.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.front().trimmed().split(' ');
    // Exactly one space must stand between the parts: "POST  /x HTTP/1.1" with two splits into
    // four and is refused.
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.") || !requestLine[1].startsWith('/'))
        return refuse(500, QStringLiteral("malformed request line"));
    request_.method = requestLine[0];
    // Read under a fixed origin: alone, a target that starts with "//" would
    // read as a host name with an empty path.
    const QUrl target(QStringLiteral("http://lan") + QString::fromLatin1(requestLine[1]), QUrl::StrictMode);
    if (!target.isValid())
        return refuse(500, QStringLiteral("malformed request target"));
    request_.path = target.path();
    bool sawLength = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // The cut was made before the final "\r\n\r\n", so the last line carries no "\r" while the
        // others do.
        const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
        const qsizetype colon = line.indexOf(':');
        // The name test also refuses a blank before the colon and a continuation line that starts
        // with a blank.
        if (colon <= 0 || !lanHttpIsToken(line.left(colon)))
            return refuse(500, QStringLiteral("malformed header line"));
        const QByteArray name = line.left(colon).toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "x-casoru-auth") {
            if (request_.auth)
                return refuse(500, QStringLiteral("signature header given twice"));
            request_.auth = value;
        } else if (name == "content-length") {
            bool ok = false;
            const qlonglong length = value.toLongLong(&ok);
            // toLongLong() would take "+5", so the first character must be a digit. A second
            // Content-Length is refused even when it repeats the same number.
            if (sawLength || !ok || length < 0 || value.isEmpty() ||
                !std::isdigit(static_cast<unsigned char>(value[0])))
                return refuse(500, QStringLiteral("bad Content-Length"));
            sawLength = true;
            // 65536 is still taken; 65537 gets 413 without waiting for the body.
            if (length > kMaxBodyBytes)
                return refuse(413, QStringLiteral("body of ") + QString::number(length) + QStringLiteral(" bytes"));
            contentLength_ = qsizetype(length);
        } else if (name == "transfer-encoding") {
            return refuse(500, QStringLiteral("chunked bodies are not taken"));
        }
    }
    // Means only that the head was accepted; feed() goes on to the body.
    return State::needMore;
}

std::optional<int> lanHttpResponseStatus(const QByteArray& head)
{
    const qsizetype lineEnd = head.indexOf("\r\n");
    const QList<QByteArray> parts = head.left(lineEnd < 0 ? head.size() : lineEnd).split(' ');
    if (parts.size() < 2 || !parts[0].startsWith("HTTP/1."))
        return std::nullopt;
    bool ok = false;
    const int status = parts[1].toInt(&ok);
    // The length test catches what the range lets through: "0200" reads as 200 but has four
    // characters.
    if (!ok || status < 100 || status > 999 || parts[1].size() != 3)
        return std::nullopt;
    return status;
}

}  // namespace casoru
