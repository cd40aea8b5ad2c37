/*
 * Holds the application's settings: built-in values overlaid by a JSON file, where an entry that
 * fails its check is skipped and noted while the others still apply. fromFile reads the file,
 * fromJson checks it key by key, and installAppConfig stores the result in state kept by the
 * current ServiceRegistry. The address getters return the production or staging set from that
 * state. The first address handed out fixes the choice, so applyEnvFromProject has to run after
 * installAppConfig and before any of those getters to switch the environment.
 */
#include "app/platform/app_config.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>
#include <utility>

#include "app/core/bounded_file.h"
#include "app/core/debug_print.h"
#include "app/core/json_depth.h"
#include "app/core/service_registry.h"
#include "app/platform/tls_trust.h"

namespace casoru {
namespace {

// staging chooses between the two address sets in config. fixed turns true when the first address
// is handed out, and from then on staging keeps its value until installAppConfig replaces the
// whole state.
struct EnvState {
    AppConfig config = AppConfig::builtInDefaults();
    bool staging = false;
    bool fixed = false;
};

EnvState& env()
{
    return ServiceRegistry::current().state<EnvState>();
}

// Only selects the set and does not mark it as used; the public getters set fixed themselves
// before they call this.
const EnvironmentBases& active()
{
    const EnvState& s = env();
    return s.staging ? s.config.staging : s.config.production;
}

// A base may carry a path but must not end in a slash or hold a query, fragment or user part. A
// host followed by "/v1" passes, the same host followed by a lone "/" does not. Empty text is
// refused too, because an empty QUrl is not valid.
bool validHttpsBase(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty() &&
        !text.endsWith(QLatin1Char('/')) && url.query().isEmpty() && url.fragment().isEmpty() &&
        url.userInfo().isEmpty();
}

// The path must be exactly "/mqtt" and the scheme wss; a port may be given.
bool validMqttUrl(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("wss") && !url.host().isEmpty() &&
        url.path() == QLatin1String("/mqtt") && url.userInfo().isEmpty();
}

}  // namespace

QString redactedAddress(const QString& text)
{
    // An address is shown without whatever stands before its last "@": a
    // user name and password written into it never reach a message.
    const qsizetype at = text.lastIndexOf(QLatin1Char('@'));
    if (at < 0)
        return text;
    // A scheme is kept only when it stands before the "@", so a "://" later in the text is not
    // taken for one. Cutting at the last "@" hides a password that itself contains one: "u:p@q@h"
    // becomes "***@h".
    const qsizetype scheme = text.indexOf(QLatin1String("://"));
    const QString prefix = scheme >= 0 && scheme < at ? text.left(scheme + 3) : QString();
    return prefix + QStringLiteral("***") + text.mid(at);
}

namespace {

// Overwrites single fields of bases, which already holds the built-in addresses. A missing section
// or key therefore changes nothing, and a section of the wrong type is noted and ignored as a
// whole.
void readBases(const nlohmann::ordered_json& obj, const char* which, EnvironmentBases& bases, QStringList& problems)
{
    if (!obj.contains(which))
        return;
    const auto& b = obj[which];
    if (!b.is_object()) {
        problems << QStringLiteral("\"%1\" is not an object").arg(QLatin1String(which));
        return;
    }
    // Each key is judged alone, so a refused mqttUrl does not undo an apiBaseUrl accepted before
    // it. The refused value goes into the message only through redactedAddress.
    auto take = [&](const char* key, QString& target, bool (*valid)(const QString&)) {
        if (!b.contains(key))
            return;
        if (!b[key].is_string()) {
            problems << QStringLiteral("%1.%2 is not a text").arg(QLatin1String(which), QLatin1String(key));
            return;
        }
        const QString value = QString::fromStdString(b[key].get<std::string>());
        if (!valid(value)) {
            problems << QStringLiteral("%1.%2 is not a valid address: %3; using the built-in one")
                            .arg(QLatin1String(which), QLatin1String(key), redactedAddress(value));
            return;
        }
        target = value;
    };
    take("apiBaseUrl", bases.apiBaseUrl, validHttpsBase);
    take("webBaseUrl", bases.webBaseUrl, validHttpsBase);
    take("mqttUrl", bases.mqttUrl, validMqttUrl);
}

// A host's pins; a host whose list holds anything but pins is left out
// whole, so a typo never leaves it pinned to fewer keys than meant.
void readPins(const nlohmann::ordered_json& pins, QHash<QString, QStringList>& target, QStringList& problems)
{
    if (!pins.is_object()) {
        problems << QStringLiteral("certificatePins is not a map of host names to pin lists");
        return;
    }
    for (auto it = pins.begin(); it != pins.end(); ++it) {
        // Names are stored trimmed and in lower case. Two keys that differ only in case end up as
        // one host, and the later list replaces the earlier one.
        const QString host = QString::fromStdString(it.key()).trimmed().toLower();
        if (host.isEmpty() || !it.value().is_array()) {
            problems << QStringLiteral("certificatePins.%1 is not a list of pins").arg(host);
            continue;
        }
        QStringList list;
        bool valid = true;
        for (const auto& pin : it.value()) {
            const QString text = pin.is_string() ? QString::fromStdString(pin.get<std::string>()).trimmed() : QString();
            const auto digest =
                QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            // A SHA-256 digest has 32 bytes: 30 of them give 40 base64 characters, and the last
            // two give three more and one "=", 44 in all. Checking both sizes refuses unpadded
            // text and digests of another length. An entry that is not a string has become empty
            // text and fails here as well.
            if (text.size() != 44 || !digest || digest.decoded.size() != 32) {
                valid = false;
                break;
            }
            list << text;
        }
        // An empty list is refused too, so no host is ever stored without a pin.
        if (!valid || list.isEmpty()) {
            problems
                << QStringLiteral("certificatePins.%1 holds something that is not a SHA-256 pin in base64").arg(host);
            continue;
        }
        target.insert(host, list);
    }
}

// An https address with {z}, {x} and {y} once the placeholders are filled.
bool validTileTemplate(const QString& text)
{
    if (!text.contains(QLatin1String("{z}")) || !text.contains(QLatin1String("{x}")) ||
        !text.contains(QLatin1String("{y}")))
        return false;
    // Braces are not allowed in a strictly parsed URL, so the placeholders get sample values
    // first. Only this copy is changed; the caller stores the original template.
    QString probe = text;
    for (const char* p : {"{z}", "{x}", "{y}"})
        probe.replace(QLatin1String(p), QLatin1String("0"));
    // These two are optional: {s} becomes one letter so that it can form part of the host name,
    // and {r} disappears as it does with an empty suffix.
    probe.replace(QLatin1String("{s}"), QLatin1String("a")).replace(QLatin1String("{r}"), QString());
    const QUrl url(probe, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty() &&
        url.userInfo().isEmpty() && url.fragment().isEmpty();
}

void readMapTiles(const nlohmann::ordered_json& v, MapTileSettings& target, QStringList& problems)
{
    if (!v.is_object()) {
        problems << QStringLiteral("mapTiles is not an object");
        return;
    }
    auto text = [&](const char* key, QString& into, auto valid, const QString& what) {
        if (!v.contains(key))
            return;
        const auto& e = v[key];
        const QString t = e.is_string() ? QString::fromStdString(e.get<std::string>()).trimmed() : QString();
        // The type is tested again because a value that is not a string has turned into empty
        // text, which the checks for darkUrl and retinaSuffix would accept.
        if (e.is_string() && valid(t))
            into = t;
        else
            problems << QStringLiteral("mapTiles.%1 is not %2").arg(QLatin1String(key), what);
    };
    const QString tmpl = QStringLiteral("an https tile address with {z}, {x} and {y}");
    text("url", target.urlTemplate, validTileTemplate, tmpl);
    // Unlike url, this one may be empty.
    text(
        "darkUrl", target.darkUrlTemplate, [](const QString& t) { return t.isEmpty() || validTileTemplate(t); }, tmpl);
    text(
        "attribution", target.attribution, [](const QString& t) { return !t.isEmpty() && t.size() <= 200; },
        QStringLiteral("a short text"));
    text(
        "retinaSuffix", target.retinaSuffix,
        [](const QString& t) {
            // Up to 8 letters, digits, "@", "_" or "-" are accepted, so "@2x" passes and ".2x"
            // does not. An empty suffix passes as well.
            return t.size() <= 8 && std::all_of(t.begin(), t.end(), [](QChar c) {
                       return c.isLetterOrNumber() || c == u'@' || c == u'_' || c == u'-';
                   });
        },
        QStringLiteral("a short suffix"));
    if (v.contains("subdomains")) {
        const auto& list = v["subdomains"];
        QStringList read;
        bool fine = list.is_array() && !list.empty();
        // When the value is not a filled list, the loop runs over an empty array instead and the
        // problem is noted below.
        for (const auto& e : fine ? list : nlohmann::ordered_json::array()) {
            const QString name = e.is_string() ? QString::fromStdString(e.get<std::string>()).trimmed() : QString();
            QUrl probe;
            // Each label is tried as the first part of a host name. One with a dot would really be
            // two labels and is refused. A single bad entry rejects the whole list, and what was
            // read so far is thrown away.
            probe.setHost(name + QStringLiteral(".example"), QUrl::StrictMode);
            if (name.isEmpty() || name.contains(u'.') || !probe.isValid())
                fine = false;
            else
                read << name.toLower();
        }
        if (fine)
            target.subdomains = read;
        else
            problems << QStringLiteral("mapTiles.subdomains is not a list of host name labels");
    }
}

void readLocalMcp(const nlohmann::ordered_json& v, LocalMcpSettings& target, QStringList& problems)
{
    if (!v.is_object()) {
        problems << QStringLiteral("localMcp is not an object");
        return;
    }
    // Gives no value both for an absent key and for one of the wrong type, but notes only the
    // second. Either way the blocks below leave the current setting alone.
    auto text = [&](const char* key) -> std::optional<QString> {
        if (!v.contains(key))
            return std::nullopt;
        if (!v[key].is_string()) {
            problems << QStringLiteral("localMcp.%1 is not a text").arg(QLatin1String(key));
            return std::nullopt;
        }
        return QString::fromStdString(v[key].get<std::string>()).trimmed();
    };
    if (const auto address = text("address")) {
        // The key and the user's bearer go to whatever answers there, so
        // only this computer will do.
        QUrl probe;
        // setAuthority parses "host:port" without needing a scheme. port() is -1 when none is
        // written, so "localhost:8000" passes while "localhost" alone is refused.
        probe.setAuthority(*address, QUrl::StrictMode);
        const QString host = probe.host();
        if (probe.isValid() && probe.port() > 0 && probe.userInfo().isEmpty() &&
            (host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost")))
            target.address = *address;
        else
            problems << QStringLiteral("localMcp.address is not a loopback host:port");
    }
    if (const auto url = text("repositoryUrl")) {
        const QUrl parsed(*url, QUrl::StrictMode);
        // It is shown in messages and relayed to other devices.
        if (url->isEmpty() || (parsed.isValid() && !parsed.scheme().isEmpty() && parsed.userInfo().isEmpty()))
            target.repositoryUrl = *url;
        else
            problems << QStringLiteral("localMcp.repositoryUrl is not an address without credentials: %1")
                            .arg(redactedAddress(*url));
    }
    if (const auto name = text("repositoryName")) {
        // Exactly one slash is allowed: "a/b" matches, "a/b/c" does not. An empty text skips the
        // pattern and clears the name.
        static const QRegularExpression ownerName(QStringLiteral("^[A-Za-z0-9_.-]+/[A-Za-z0-9_.-]+$"));
        if (name->isEmpty() || ownerName.match(*name).hasMatch())
            target.repositoryName = *name;
        else
            problems << QStringLiteral("localMcp.repositoryName is not owner/name");
    }
    if (const auto commit = text("repositoryCommit")) {
        static const QRegularExpression fullId(QStringLiteral("^[0-9a-f]{40}$"));
        // Capital letters are accepted because the text is lower-cased both for the match and for
        // storing. An abbreviated id such as "abc1234" is too short.
        if (commit->isEmpty() || fullId.match(commit->toLower()).hasMatch())
            target.repositoryCommit = commit->toLower();
        else
            problems << QStringLiteral("localMcp.repositoryCommit is not a full commit id");
    }
    // The user's bearer goes to both, so neither may be a stranger in the
    // clear: the local one stays on loopback, the cloud one uses TLS.
    if (const auto url = text("serverUrl")) {
        const QUrl parsed(*url, QUrl::StrictMode);
        const QString host = parsed.host();
        // An empty text is accepted and leaves the address unset. Otherwise the port must be
        // written out, since port() gives -1 without one. QUrl returns an IPv6 host without its
        // brackets, hence the comparison with plain "::1". The name "localhost" is not accepted
        // here, though address above allows it.
        if (url->isEmpty() ||
            (parsed.isValid() && parsed.scheme() == QLatin1String("http") && parsed.userInfo().isEmpty() &&
             parsed.port() > 0 && (host == QLatin1String("127.0.0.1") || host == QLatin1String("::1"))))
            target.serverUrl = *url;
        else
            problems
                << QStringLiteral("localMcp.serverUrl is not a loopback http address: %1").arg(redactedAddress(*url));
    }
    if (const auto url = text("cloudEndpoint")) {
        const QUrl parsed(*url, QUrl::StrictMode);
        if (url->isEmpty() ||
            (parsed.isValid() && parsed.scheme() == QLatin1String("https") && parsed.userInfo().isEmpty() &&
             !parsed.host().isEmpty()))
            target.cloudEndpoint = *url;
        else
            problems << QStringLiteral("localMcp.cloudEndpoint is not an https address: %1").arg(redactedAddress(*url));
    }
}

// A list of bare host names (lower-cased); none when anything in it is not one.
std::optional<QStringList> readHostNames(const nlohmann::ordered_json& hosts)
{
    // No value means the list as a whole is refused, and callers keep their current one. An empty
    // array is a valid answer and gives an empty list.
    if (!hosts.is_array())
        return std::nullopt;
    QStringList read;
    for (const auto& h : hosts) {
        const QString host =
            h.is_string() ? QString::fromStdString(h.get<std::string>()).trimmed().toLower() : QString();
        // The scheme is added only so that the text parses as a URL. The parsed host must then
        // equal the input, which refuses anything with a path, port, query or user part: for
        // "name/x" the host is "name", which differs.
        const QUrl probe(QStringLiteral("https://") + host, QUrl::StrictMode);
        if (host.isEmpty() || !probe.isValid() || probe.host() != host || probe.port() != -1)
            return std::nullopt;
        read << host;
    }
    return read;
}

void readAiHostInstall(const nlohmann::ordered_json& v, AiHostInstallSettings& target, QStringList& problems)
{
    if (!v.is_object()) {
        problems << QStringLiteral("aiHostInstall is not an object");
        return;
    }
    auto text = [&](const char* key) -> std::optional<QString> {
        if (!v.contains(key))
            return std::nullopt;
        if (!v[key].is_string()) {
            problems << QStringLiteral("aiHostInstall.%1 is not a text").arg(QLatin1String(key));
            return std::nullopt;
        }
        return QString::fromStdString(v[key].get<std::string>()).trimmed();
    };
    // Each key is paired with the field it fills, so all four go through the same check. An empty
    // text fails it, so these addresses can be replaced but not cleared.
    for (auto [key, into] : {std::pair{"ollamaDownloadUrl", &target.ollamaDownloadUrl},
                             std::pair{"nodeDownloadUrl", &target.nodeDownloadUrl},
                             std::pair{"lmStudioDownloadUrl", &target.lmStudioDownloadUrl},
                             std::pair{"pythonDownloadUrl", &target.pythonDownloadUrl}}) {
        if (const auto url = text(key)) {
            // Shown to the user as the place to download from.
            if (validHttpsBase(*url))
                *into = *url;
            else
                problems << QStringLiteral("aiHostInstall.%1 is not an https address").arg(QLatin1String(key));
        }
    }
    // One package at one exact version: never a range, a tag or an option.
    static const QRegularExpression pinned(QStringLiteral(
        "^(@[a-z0-9][a-z0-9._-]*/)?[a-z0-9][a-z0-9._-]*@[0-9]+\\.[0-9]+\\.[0-9]+([-+][0-9A-Za-z.-]+)?$"));
    for (auto [key, into] :
         {std::pair{"codexPackage", &target.codexPackage}, std::pair{"claudePackage", &target.claudePackage}}) {
        if (const auto package = text(key)) {
            if (pinned.match(*package).hasMatch())
                *into = *package;
            else
                problems << QStringLiteral("aiHostInstall.%1 is not a package at one version").arg(QLatin1String(key));
        }
    }
    if (v.contains("signInHosts")) {
        // The given list replaces the current one instead of being added to it.
        if (const std::optional<QStringList> hosts = readHostNames(v["signInHosts"]))
            target.signInHosts = *hosts;
        else
            problems << QStringLiteral("aiHostInstall.signInHosts is not a list of host names");
    }
}

}  // namespace

// Fills in only the two address sets; the other fields keep the values their declarations give
// them. fromJson starts from this and fromFile falls back to it.
AppConfig AppConfig::builtInDefaults()
{
    AppConfig c;
    c.production = {QStringLiteral("https://api.casoru.com"), QStringLiteral("https://casoru.com"),
                    QStringLiteral("wss://mqtt.casoru.com/mqtt")};
    c.staging = {QStringLiteral("https://api.staging.casoru.com"), QStringLiteral("https://staging.casoru.com"),
                 QStringLiteral("wss://mqtt.staging.casoru.com/mqtt")};
    return c;
}

// Always returns a complete configuration, even for input that is not JSON, in which case it
// equals the built-in defaults. problems may be null; findings are appended to it and what it
// already holds is kept.
AppConfig AppConfig::fromJson(const QByteArray& json, QStringList* problems)
{
    AppConfig c = builtInDefaults();
    QStringList found;
    const auto doc = parseJsonBounded(json);
    if (doc.is_discarded() || !doc.is_object()) {
        found << QStringLiteral("the file is not a JSON object");
    } else {
        // The type is checked before each get(), because nlohmann::json throws when the type does
        // not match. A value of the wrong type thus costs only its own key and not the whole file.
        if (doc.contains("cloudProjectId")) {
            if (doc["cloudProjectId"].is_string())
                c.cloudProjectId = QString::fromStdString(doc["cloudProjectId"].get<std::string>()).trimmed();
            else
                found << QStringLiteral("cloudProjectId is not a text");
        }
        if (doc.contains("trustedCaFile")) {
            if (doc["trustedCaFile"].is_string())
                c.trustedCaFile = QString::fromStdString(doc["trustedCaFile"].get<std::string>()).trimmed();
            else
                found << QStringLiteral("trustedCaFile is not a text");
        }
        if (doc.contains("crashReportDsn")) {
            const auto& dsn = doc["crashReportDsn"];
            const QString text = dsn.is_string() ? QString::fromStdString(dsn.get<std::string>()).trimmed() : QString();
            const QUrl url(text, QUrl::StrictMode);
            // The project key is the user name part of the address, so an address without one is
            // refused.
            if (text.isEmpty() ||
                (url.isValid() && url.scheme() == QLatin1String("https") && !url.userName().isEmpty()))
                c.crashReportDsn = text;
            else
                found << QStringLiteral("crashReportDsn is not an https address with a project key");
        }
        if (doc.contains("githubClientId")) {
            if (doc["githubClientId"].is_string())
                c.githubClientId = QString::fromStdString(doc["githubClientId"].get<std::string>()).trimmed();
            else
                found << QStringLiteral("githubClientId is not a text");
        }
        if (doc.contains("githubAuthorizeUrl")) {
            const auto& v = doc["githubAuthorizeUrl"];
            // A value that is not a string becomes empty text, which validHttpsBase refuses, so
            // wrong types and bad addresses share one branch.
            const QString text = v.is_string() ? QString::fromStdString(v.get<std::string>()).trimmed() : QString();
            if (validHttpsBase(text))
                c.githubAuthorizeUrl = text;
            else
                found << QStringLiteral("githubAuthorizeUrl is not a valid address: %1").arg(redactedAddress(text));
        }
        if (doc.contains("certificatePins"))
            readPins(doc["certificatePins"], c.certificatePins, found);
        if (doc.contains("mediaHosts")) {
            if (const std::optional<QStringList> hosts = readHostNames(doc["mediaHosts"]))
                c.mediaHosts = *hosts;
            else
                found << QStringLiteral("mediaHosts is not a list of host names");
        }
        if (doc.contains("deviceAccessPoint")) {
            const auto& v = doc["deviceAccessPoint"];
            const QString text = v.is_string() ? QString::fromStdString(v.get<std::string>()).trimmed() : QString();
            QUrl probe;
            // Parsed as an authority, so both a bare host and "host:port" are accepted, while a
            // user part is refused below.
            probe.setAuthority(text, QUrl::StrictMode);
            if (!text.isEmpty() && probe.isValid() && !probe.host().isEmpty() && probe.userInfo().isEmpty())
                c.deviceAccessPoint = text;
            else
                found << QStringLiteral("deviceAccessPoint is not an address with an optional port");
        }
        if (doc.contains("publicStunHost")) {
            const auto& v = doc["publicStunHost"];
            const QString text = v.is_string() ? QString::fromStdString(v.get<std::string>()).trimmed() : QString();
            QUrl probe;
            // QUrl gives the host back in lower case, so it is compared with the lower-cased text,
            // and capital letters alone do not cause a refusal.
            probe.setHost(text, QUrl::StrictMode);
            // A host name only: the port is the STUN port.
            if (text.isEmpty() || (probe.isValid() && probe.host() == text.toLower()))
                c.publicStunHost = text.toLower();
            else
                found << QStringLiteral("publicStunHost is not a host name");
        }
        if (doc.contains("callLoopbackCandidates")) {
            const auto& v = doc["callLoopbackCandidates"];
            if (v.is_boolean())
                c.callLoopbackCandidates = v.get<bool>();
            else
                found << QStringLiteral("callLoopbackCandidates is not true or false");
        }
        if (doc.contains("modelHubBaseUrl")) {
            const auto& v = doc["modelHubBaseUrl"];
            const QString text = v.is_string() ? QString::fromStdString(v.get<std::string>()).trimmed() : QString();
            if (validHttpsBase(text)) {
                c.modelHubBaseUrl = text;
                // The host name follows the base address unless the next key sets it. A refused
                // base address leaves both fields as they were.
                c.modelHubHostName = QUrl(text).host();
            } else {
                found << QStringLiteral("modelHubBaseUrl is not a valid address: %1").arg(redactedAddress(text));
            }
        }
        // Read after modelHubBaseUrl on purpose: in the other order, the host derived from the
        // base address would overwrite a name given here.
        if (doc.contains("modelHubHostName")) {
            const auto& v = doc["modelHubHostName"];
            const QString text = v.is_string() ? QString::fromStdString(v.get<std::string>()).trimmed() : QString();
            QUrl probe;
            probe.setHost(text, QUrl::StrictMode);
            if (!text.isEmpty() && probe.isValid() && probe.host() == text.toLower())
                c.modelHubHostName = text.toLower();
            else
                found << QStringLiteral("modelHubHostName is not a host name");
        }
        if (doc.contains("supportBaseUrl")) {
            const auto& v = doc["supportBaseUrl"];
            const QString text = v.is_string() ? QString::fromStdString(v.get<std::string>()).trimmed() : QString();
            if (validHttpsBase(text))
                c.supportBaseUrl = text;
            else
                found << QStringLiteral("supportBaseUrl is not a valid address: %1").arg(redactedAddress(text));
        }
        if (doc.contains("mapTiles"))
            readMapTiles(doc["mapTiles"], c.mapTiles, found);
        if (doc.contains("localMcp"))
            readLocalMcp(doc["localMcp"], c.localMcp, found);
        if (doc.contains("aiHostInstall"))
            readAiHostInstall(doc["aiHostInstall"], c.aiHostInstall, found);
        if (doc.contains("defaultPersianVoice")) {
            if (doc["defaultPersianVoice"].is_string())
                c.defaultPersianVoice = QString::fromStdString(doc["defaultPersianVoice"].get<std::string>()).trimmed();
            else
                found << QStringLiteral("defaultPersianVoice is not a text");
        }
        // The address sets in c still hold the built-in values here, so a file that names only one
        // address changes just that one.
        readBases(doc, "production", c.production, found);
        readBases(doc, "staging", c.staging, found);
    }
    if (problems)
        *problems << found;
    return c;
}

AppConfig AppConfig::fromFile(const QString& path, QStringList* problems)
{
    QString why;
    bool missing = false;
    const std::optional<QByteArray> content = readBoundedRegularFile(path, kSettingFileMaxBytes, &why, &missing);
    if (!content) {
        // A file that does not exist is normal and gives the defaults without a word. Any other
        // failure to read it is noted, with the reason, before the same defaults are returned.
        if (!missing && problems)
            *problems << QStringLiteral("cannot read %1: %2; using the built-in settings").arg(path, why);
        return builtInDefaults();
    }
    return fromJson(*content, problems);
}

QString appConfigPath()
{
    // The variable names the file itself, not a folder, and wins over the standard place. Set but
    // empty counts as not set.
    const QString fromEnv = qEnvironmentVariable("CASORU_CONFIG_FILE");
    if (!fromEnv.isEmpty())
        return fromEnv;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("casoru/config.json"));
}

void installAppConfig(const AppConfig& config, QStringList* problems)
{
    // Replaces the whole state, so the environment returns to production and is open to change
    // again. A project applied earlier has to be applied once more after this.
    env() = EnvState{config, false, false};
    QString why;
    // The file is only tried when one is configured. A failure is logged and noted but does not
    // undo the configuration installed above.
    if (!config.trustedCaFile.isEmpty() && !TlsTrust::addExtraCaFile(config.trustedCaFile, &why)) {
        const QString text = QStringLiteral("trusted CA file %1 is not usable: %2; only the system's "
                                            "certificate authorities are trusted")
                                 .arg(config.trustedCaFile, why);
        debugPrint(QStringLiteral("[App] ") + text);
        if (problems)
            *problems << text;
    }
}

// Reading settings through this does not fix the environment. The reference points into the shared
// state, so a later installAppConfig changes what it shows.
const AppConfig& appConfig()
{
    return env().config;
}

bool isStaging()
{
    return env().staging;
}

QString apiBaseUrl()
{
    // Handing out an address commits the run to its environment. Without this, a later change of
    // project could leave one part of the program on production while another talks to staging.
    env().fixed = true;
    return active().apiBaseUrl;
}

QString webBaseUrl()
{
    env().fixed = true;
    return active().webBaseUrl;
}

QString mqttUrl()
{
    env().fixed = true;
    return active().mqttUrl;
}

// Asks only for the flag, so the name can be logged without fixing the environment.
QString environmentName()
{
    return isStaging() ? QStringLiteral("staging") : QStringLiteral("production");
}

bool environmentFixed()
{
    return env().fixed;
}

void applyEnvFromProject(const QString& projectId)
{
    // Any id containing "staging" in any letter case selects staging, for example "my-Staging-2".
    // Every other id, an empty one included, selects production.
    const bool staging = projectId.toLower().contains(QLatin1String("staging"));
    EnvState& s = env();
    // Once fixed, only a real change is refused and logged; a project of the same environment
    // passes through, and the assignment below changes nothing.
    if (s.fixed && staging != s.staging) {
        debugPrint(
            QStringLiteral("[App] environment stays %1 for this run: requests already used its "
                           "addresses; project %2 selects %3 from the next start")
                .arg(environmentName(), projectId, staging ? QStringLiteral("staging") : QStringLiteral("production")));
        return;
    }
    s.staging = staging;
}

}  // namespace casoru
