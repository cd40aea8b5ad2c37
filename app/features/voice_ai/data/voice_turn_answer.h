#pragma once
// What the backend answers to one spoken turn of the hands-free
// conversation: a WAV clip went up, and the answer carries what the server
// heard and what it replied in two headers, with the reply spoken as a WAV
// body.
//
//   std::optional<VoiceTurnAnswer> a = readVoiceTurnAnswer(status, transcript, reply, body);
//   if (!a) ...               // refused: the conversation leaves the backend
//   else if (a->empty) ...    // nothing was said: record the next clip

#include <QByteArray>
#include <QString>

#include <optional>

namespace casoru {

struct VoiceTurnAnswer {
    QString transcript;
    QString reply;
    QByteArray audio;  // a WAV file; empty when none came or the body was not one
    bool empty = false;
};

// 204: the empty turn; 200: the headers' texts and the body when it is a
// WAV file; any other status: none.
std::optional<VoiceTurnAnswer> readVoiceTurnAnswer(int status, const QByteArray& transcriptHeader,
                                                   const QByteArray& replyHeader, const QByteArray& body);

// A header's value as text. Servers carry non-ASCII text either as raw
// UTF-8 or percent-encoded UTF-8; a value holding %XX escapes that decode
// to UTF-8 is decoded, anything else is kept as written. Bytes that are not
// UTF-8 give an empty text rather than replacement characters.
QString voiceTurnHeaderText(const QByteArray& value);

// Whether bytes start like a RIFF/WAVE file with room for its header.
bool looksLikeWav(const QByteArray& bytes);

}  // namespace casoru
