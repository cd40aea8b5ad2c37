#pragma once
// The rules that turn one short English sentence into a device command: the
// phrase lists that decide what is asked, and the fuzzy name match
// (Levenshtein similarity over synonym-folded tokens) that finds the socket
// or plug the sentence names. Everything here is pure: it reads the device
// list it is given and never changes it.
//
//   const QString said = text.trimmed().toLower();
//   const QStringList words = voicegrammar::tokens(said);
//   if (voicegrammar::isStatusQuery(said)) ... voicegrammar::statusAnswer(devices, words)
//   if (auto hit = voicegrammar::matchSocket(devices, words)) devices[hit->device].sockets[hit->socket]

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "app/shared/models/device_models.h"

namespace casoru {

// What a voice command answers: whether it was understood and carried out
// (or saved for later), and the sentence to show and speak.
struct IotCommandResult {
    bool ok = false;
    QString spoken;
    bool operator==(const IotCommandResult&) const = default;
};

namespace voicegrammar {

inline constexpr double kTokenThreshold = 0.7;
inline constexpr double kCoverageThreshold = 0.55;

enum class Desired { undecided, off, on };

// Lower case, everything but a-z, 0-9 and white space made a blank, split at
// white space.
QStringList tokens(const QString& text);
// The synonym table's canonical token, or the token itself.
QString canon(const QString& token);
bool isStopWord(const QString& token);
int levenshtein(const QString& a, const QString& b);
// 1 for equal tokens, else 1 - distance / longer length (0 for two empty ones).
double similarity(const QString& a, const QString& b);
// How much of `name` the sentence's tokens cover, 0..1.
double coverage(const QString& name, const QStringList& sentenceTokens);

// The tests below take the sentence trimmed and lower-cased.
Desired desiredState(const QString& said);
bool isStatusQuery(const QString& said);
bool isAll(const QString& said);
bool isListRequest(const QString& said);
// A list request, a status question or an on/off decision.
bool looksLikeDeviceIntent(const QString& text);

struct SocketHit {
    int device = -1;
    int socket = -1;
};
// The first (device, socket) with the highest coverage above the threshold.
std::optional<SocketHit> matchSocket(const QList<ExtensionModel>& devices, const QStringList& sentenceTokens);
std::optional<int> matchExtension(const QList<ExtensionModel>& devices, const QStringList& sentenceTokens);

// The socket's name when it has one, else its plug's name.
QString socketLabel(const ExtensionModel& device, const SocketModel& socket);
// What a status question answers from the cached states.
IotCommandResult statusAnswer(const QList<ExtensionModel>& devices, const QStringList& sentenceTokens);

}  // namespace voicegrammar

// The fixed answers.
namespace iotanswers {
inline const QString kNotCaught = QStringLiteral("I did not catch that.");
inline const QString kNoDevices = QStringLiteral("I could not find any devices on your account.");
inline const QString kSayOnOrOff = QStringLiteral("Say turn on or turn off, followed by the device name.");
inline const QString kNotFound =
    QStringLiteral("I could not find that device. Say \"what can I control\" to hear the list.");
inline const QString kNoNameMatch = QStringLiteral("I could not find a device matching that name.");
inline const QString kFailed = QStringLiteral("That command failed. Please try again.");
inline const QString kNoSockets = QStringLiteral("You have no controllable sockets.");
inline const QString kNoSocketsYet = QStringLiteral("You have devices but no controllable sockets yet.");
}  // namespace iotanswers

}  // namespace casoru
