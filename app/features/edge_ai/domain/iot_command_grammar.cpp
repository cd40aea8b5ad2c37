/*
 * Two kinds of test work side by side. What the sentence asks is decided by searching the
 * lower-cased text for phrases, while which device it names is decided on tokens: both sides are
 * folded through the synonym table, scored by edit distance and averaged over the words of the
 * device name. matchSocket and matchExtension keep the best score, and statusAnswer builds its
 * sentence from their hit. The tables are built on first use and never change, so no call
 * influences a later one.
 */
#include "app/features/edge_ai/domain/iot_command_grammar.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <vector>

namespace casoru::voicegrammar {
namespace {

// Tested in this order; the off list goes first, so "deactivate" is off
// although it holds "activate".
const QStringList& offPhrases()
{
    static const QStringList list = {"turn off", "switch off", "power off", "disable", "deactivate",
                                     "close",    "shut",       "stop",      "kill"};
    return list;
}

const QStringList& onPhrases()
{
    static const QStringList list = {"turn on", "switch on", "power on", "enable", "activate", "open", "start"};
    return list;
}

const QStringList& statusOpenings()
{
    // The blank at the end keeps "is " from matching a sentence that begins with "island".
    static const QStringList list = {"is ", "are ", "what's ", "what is ", "how is ", "hows "};
    return list;
}

const QStringList& allPhrases()
{
    static const QStringList list = {"everything",      "all devices",  "all my devices",
                                     "all the devices", "every device", "whole house"};
    return list;
}

const QSet<QString>& stopWords()
{
    // Dropped from device names only, not from the sentence. A name made up of nothing but these
    // words keeps no token and can never be matched.
    static const QSet<QString> set = {
        "turn", "switch", "power", "please", "the",  "a",    "an",     "my",    "your", "to",    "on",  "off", "is",
        "are",  "it",     "that",  "and",    "all",  "of",   "status", "state", "what", "whats", "can", "i",   "do",
        "set",  "make",   "put",   "get",    "show", "tell", "me",     "for",   "in",   "at",    "how", "hows"};
    return set;
}

const QHash<QString, QString>& synonyms()
{
    // canon looks a token up once and does not follow chains, so a value on the right must not
    // itself be a key that leads to another word. Names and sentences are folded alike, so a
    // device called "Lamp" answers to "bulb".
    static const QHash<QString, QString> table = {
        {"lamp", "light"},         {"lamps", "light"},         {"bulb", "light"},       {"bulbs", "light"},
        {"lights", "light"},       {"lighting", "light"},      {"socket", "plug"},      {"sockets", "plug"},
        {"outlet", "plug"},        {"outlets", "plug"},        {"plugs", "plug"},       {"television", "tv"},
        {"telly", "tv"},           {"aircon", "ac"},           {"aircondition", "ac"},  {"airconditioner", "ac"},
        {"airconditioning", "ac"}, {"conditioner", "ac"},      {"heating", "heater"},   {"heat", "heater"},
        {"heaters", "heater"},     {"fridge", "refrigerator"}, {"speakers", "speaker"}, {"fans", "fan"},
    };
    return table;
}

bool containsAny(const QString& said, const QStringList& phrases)
{
    return std::any_of(phrases.begin(), phrases.end(), [&](const QString& p) { return said.contains(p); });
}

bool wholeWord(const QString& said, const QRegularExpression& re)
{
    return re.match(said).hasMatch();
}

QString leftTrimmed(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    return text.mid(i);
}

}  // namespace

QStringList tokens(const QString& text)
{
    QString cleaned = text.toLower();
    for (QChar& c : cleaned) {
        const ushort u = c.unicode();
        const bool keep = (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || c.isSpace();
        // A blank, not a removal, so the parts stay separate words: "what's" becomes "what" and
        // "s". Letters outside a-z split words as well, and a name written wholly in another
        // script yields no tokens.
        if (!keep)
            c = QLatin1Char(' ');
    }
    return cleaned.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

QString canon(const QString& token)
{
    return synonyms().value(token, token);
}

bool isStopWord(const QString& token)
{
    return stopWords().contains(token);
}

// Edit distance in UTF-16 units, keeping two rows of the table instead of all of it. previous[j]
// is the cost of turning the characters of `a` handled so far into the first j characters of `b`.
int levenshtein(const QString& a, const QString& b)
{
    if (a.isEmpty())
        return int(b.size());
    if (b.isEmpty())
        return int(a.size());
    std::vector<int> previous(b.size() + 1);
    std::vector<int> current(b.size() + 1);
    // Before any character of `a` is used, reaching j characters takes j insertions.
    for (qsizetype j = 0; j <= b.size(); ++j)
        previous[j] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        current[0] = int(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int cost = a.at(i - 1) == b.at(j - 1) ? 0 : 1;
            // The cheapest of deleting a character, inserting one, or replacing it, which is free
            // when both are equal. "lamp" and "lamb" end at 1.
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
        }
        // The finished row becomes previous, which is why the result is read from there after the
        // loop.
        std::swap(previous, current);
    }
    return previous[b.size()];
}

double similarity(const QString& a, const QString& b)
{
    if (a == b)
        return 1.0;
    const qsizetype longer = std::max(a.size(), b.size());
    if (longer == 0)
        return 0.0;
    // "heatr" against "heater" is one edit over six characters: 1 - 1/6, about 0.83, enough for
    // kTokenThreshold.
    return 1.0 - double(levenshtein(a, b)) / double(longer);
}

// Averages, over the words of the name, how well the best word of the sentence fits each. "Kitchen
// Lamp" becomes kitchen and light: "turn on the kitchen light" scores 1.0, but "turn on the light"
// finds one of two and scores 0.5, too little for kCoverageThreshold. Extra words in the sentence
// cost nothing.
double coverage(const QString& name, const QStringList& sentenceTokens)
{
    QStringList nameTokens;
    for (const QString& t : tokens(name)) {
        if (!isStopWord(t))
            nameTokens << canon(t);
    }
    if (nameTokens.isEmpty())
        return 0.0;
    QStringList said;
    said.reserve(sentenceTokens.size());
    for (const QString& t : sentenceTokens)
        said << canon(t);
    double sum = 0.0;
    for (const QString& n : nameTokens) {
        double best = 0.0;
        for (const QString& s : said)
            best = std::max(best, similarity(n, s));
        // A weak likeness adds nothing, yet its word still counts in the divisor, so several poor
        // matches cannot add up to a hit.
        if (best >= kTokenThreshold)
            sum += best;
    }
    return sum / double(nameTokens.size());
}

Desired desiredState(const QString& said)
{
    // Phrases are tried before the single words, so "turn on the off-peak heater" is on although
    // it holds the word "off". The single words then catch split forms such as "switch the lamp
    // on".
    if (containsAny(said, offPhrases()))
        return Desired::off;
    if (containsAny(said, onPhrases()))
        return Desired::on;
    // Word characters are ASCII letters, digits and the underscore here.
    static const QRegularExpression off(QStringLiteral("\\boff\\b"));
    // The word boundaries keep "on" from being found inside "front" or "second".
    static const QRegularExpression on(QStringLiteral("\\bon\\b"));
    if (wholeWord(said, off))
        return Desired::off;
    if (wholeWord(said, on))
        return Desired::on;
    return Desired::undecided;
}

bool isStatusQuery(const QString& said)
{
    const QString s = leftTrimmed(said);
    for (const QString& opening : statusOpenings()) {
        if (s.startsWith(opening))
            return true;
    }
    return s.contains(QLatin1String("status")) || s.contains(QLatin1String("state of"));
}

bool isAll(const QString& said)
{
    return containsAny(said, allPhrases());
}

bool isListRequest(const QString& said)
{
    return said.contains(QLatin1String("what")) &&
        (said.contains(QLatin1String("control")) || said.contains(QLatin1String("device")));
}

bool looksLikeDeviceIntent(const QString& text)
{
    const QString said = text.trimmed().toLower();
    if (said.isEmpty())
        return false;
    if (isListRequest(said) || isStatusQuery(said))
        return true;
    return desiredState(said) != Desired::undecided;
}

std::optional<SocketHit> matchSocket(const QList<ExtensionModel>& devices, const QStringList& sentenceTokens)
{
    std::optional<SocketHit> hit;
    double best = kCoverageThreshold;
    for (int d = 0; d < devices.size(); ++d) {
        const QList<SocketModel>& sockets = devices.at(d).sockets;
        for (int s = 0; s < sockets.size(); ++s) {
            const QString& name = sockets.at(s).name;
            // An unnamed socket cannot be matched here; it is reached through the name of its plug
            // in matchExtension.
            if (name.trimmed().isEmpty())
                continue;
            const double c = coverage(name, sentenceTokens);
            // Strictly greater: a score equal to the threshold is no hit, and on a tie the earlier
            // socket stays. The hit holds positions, so it is valid only for this list in this
            // order.
            if (c > best) {
                best = c;
                hit = SocketHit{d, s};
            }
        }
    }
    return hit;
}

std::optional<int> matchExtension(const QList<ExtensionModel>& devices, const QStringList& sentenceTokens)
{
    std::optional<int> hit;
    double best = kCoverageThreshold;
    for (int d = 0; d < devices.size(); ++d) {
        const QString& name = devices.at(d).deviceName;
        if (name.trimmed().isEmpty())
            continue;
        const double c = coverage(name, sentenceTokens);
        // The same rule as in matchSocket, applied to the names of the plugs.
        if (c > best) {
            best = c;
            hit = d;
        }
    }
    return hit;
}

QString socketLabel(const ExtensionModel& device, const SocketModel& socket)
{
    return socket.name.isEmpty() ? device.deviceName : socket.name;
}

IotCommandResult statusAnswer(const QList<ExtensionModel>& devices, const QStringList& sentenceTokens)
{
    // Sockets are tried first, so a plug answers with its summary only when no socket name fits
    // well enough.
    if (const auto hit = matchSocket(devices, sentenceTokens)) {
        const ExtensionModel& device = devices.at(hit->device);
        const SocketModel& socket = device.sockets.at(hit->socket);
        return {true,
                socketLabel(device, socket) + (socket.status ? QStringLiteral(" is on.") : QStringLiteral(" is off."))};
    }
    if (const auto d = matchExtension(devices, sentenceTokens)) {
        const ExtensionModel& device = devices.at(*d);
        if (device.sockets.isEmpty())
            return {true, device.deviceName + QStringLiteral(" has no sockets.")};
        const auto on =
            std::count_if(device.sockets.begin(), device.sockets.end(), [](const SocketModel& s) { return s.status; });
        const qsizetype total = device.sockets.size();
        // One pass over the pattern: a name holding "%2" stays as it is.
        return {true,
                QStringLiteral("%1: %2 of %3 %4 on.")
                    .arg(device.deviceName, QString::number(on), QString::number(total),
                         total == 1 ? QStringLiteral("socket") : QStringLiteral("sockets"))};
    }
    return {false, iotanswers::kNotFound};
}

}  // namespace casoru::voicegrammar
