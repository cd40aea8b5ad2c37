#pragma once
// The support assistant's typed turns. The support service lives at its own
// HTTPS base (AppConfig::supportBaseUrl), apart from the API: a turn starts a
// job there and polls for its result. The caller keeps the conversation id
// that joins turns and hands it back on the next one.
//
//   SupportReply r = co_await SupportAiService::ask(conversationId, text);   // or SupportAiException
//   conversationId = r.conversationId.isEmpty() ? conversationId : r.conversationId;
//
// Every failure reaches the caller as a SupportAiException whose message is
// the sentence to show; those worth a look are also written to the
// diagnostic log under the tag "support_ai".

#include <QByteArray>
#include <QString>

#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

namespace casoru {

struct SupportReply {
    QString conversationId;  // may be empty
    QString text;
    bool operator==(const SupportReply&) const = default;
};

class SupportAiException : public std::runtime_error {
public:
    explicit SupportAiException(const QString& message) : std::runtime_error(message.toStdString()), message_(message)
    {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

// An answer of the support service that does not have the shape it promises.
class SupportAnswerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What one poll said about the job.
struct SupportPollAnswer {
    enum class State { running, done, error };
    State state = State::running;
    SupportReply reply;    // with done
    QString errorMessage;  // with error: the sentence for the user
};

class SupportAiService {
public:
    static constexpr qint64 kStartTimeoutMs = 25000;
    static constexpr qint64 kPollTimeoutMs = 20000;
    static constexpr qint64 kPollWaitMs = 2500;
    static constexpr int kMaxPolls = 70;
    static constexpr qsizetype kBodyCutChars = 500;
    static constexpr qint64 kMaxAnswerBytes = 1024 * 1024;

    static QCoro::Task<SupportReply> ask(std::optional<QString> conversationId, QString message);

    // --- building blocks, public for their tests -------------------------------
    // The user's sentence for a start that was not answered 200.
    static QString userMessageFor(int status, const QString& body);
    // The sentence an error body carries ("detail", then "error"), else
    // "Error <status>".
    static QString errorFrom(const QString& body, int status);
    // Whether the text says that every AI provider is overloaded.
    static bool looksLikeProvidersBusy(const QString& text);

    // The readers of the service's answers. Each throws SupportAnswerError
    // for a body that is not a JSON object or a value of the wrong type.
    // The start answer's job id; none when absent or null.
    static std::optional<QString> readStartAnswer(const QByteArray& body);
    // A poll answer; a done reply without its own id keeps callerId.
    static SupportPollAnswer readPollAnswer(const QByteArray& body, const std::optional<QString>& callerId);

    static const QString& busySentence();
    static const QString& unreadableSentence();
    static const QString& cannotStartSentence();
    static const QString& signInSentence();
};

}  // namespace casoru
