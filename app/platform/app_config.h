#pragma once
// Environment settings: which backend (production or staging) the application
// talks to. The host values come from a configuration file read at start-up;
// the environment follows the cloud project id (applyEnvFromProject).
//
// Until applyEnvFromProject runs, and for good when it never runs, the
// production bases are in force and isStaging() is false.
//
// Reading a base (apiBaseUrl, webBaseUrl, mqttUrl) means an address is being
// built from it. From then on the environment is fixed for this run: a later
// applyEnvFromProject that would switch it is logged and applies at the next
// start, so tokens never go to one environment after requests went to the
// other.

#include <QHash>
#include <QString>
#include <QStringList>

namespace casoru {

struct EnvironmentBases {
    QString apiBaseUrl;  // "https://…", no trailing "/"
    QString webBaseUrl;  // "https://…"
    QString mqttUrl;     // "wss://…/mqtt"
    bool operator==(const EnvironmentBases&) const = default;
};

// Where map tiles come from. The templates hold {z}, {x} and {y}, and may
// hold {s} (one of the subdomains) and {r} (the double-resolution suffix on
// screens whose device pixel ratio is above 1). The default is the public
// OpenStreetMap standard layer, which asks for its attribution to be shown,
// an identifying User-Agent, cached tiles and no bulk fetching; its usage
// terms allow no other use of a tile host named by the map's design.
struct MapTileSettings {
    QString urlTemplate = QStringLiteral("https://tile.openstreetmap.org/{z}/{x}/{y}.png");
    // Used under the dark brightness; empty: the light tiles there too.
    QString darkUrlTemplate;
    QString attribution = QStringLiteral("\u00A9 OpenStreetMap contributors");
    QStringList subdomains = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")};
    QString retinaSuffix = QStringLiteral("@2x");
    bool operator==(const MapTileSettings&) const = default;
};

// Where this computer's own MCP server listens, and where its source may come
// from besides the copy the application ships: a git repository, taken only
// at the commit pinned here (the full 40-digit id), since anything fetched
// from it runs on this computer. Without a pin nothing is cloned.
struct LocalMcpSettings {
    QString address = QStringLiteral("127.0.0.1:8081");  // loopback "host:port"
    QString repositoryUrl;                               // for git; never with credentials
    QString repositoryName;                              // "owner/name", for the GitHub command-line tool
    QString repositoryCommit;
    // An MCP server already running on this computer that counts as the
    // local one ("http://127.0.0.1:<port>/mcp"; the local backend names its
    // demo server); empty: only the server the application starts.
    QString serverUrl;
    // The service's MCP gateway, an https address ending in "/mcp"; a turn
    // that wants device tools without a local server uses it. Empty: none.
    QString cloudEndpoint;
    bool operator==(const LocalMcpSettings&) const = default;
};

// What the AI host's install jobs point the user to or install: the download
// pages named in their guidance texts, and the command-line agents' npm
// packages, each pinned to one version ("name@version"), since what npm
// fetches runs on this computer.
struct AiHostInstallSettings {
    QString ollamaDownloadUrl = QStringLiteral("https://ollama.com/download");
    QString nodeDownloadUrl = QStringLiteral("https://nodejs.org/en/download");
    QString lmStudioDownloadUrl = QStringLiteral("https://lmstudio.ai/download");
    QString pythonDownloadUrl = QStringLiteral("https://www.python.org/downloads");
    QString codexPackage = QStringLiteral("@openai/codex@0.177.3");
    QString claudePackage = QStringLiteral("@anthropic-ai/claude-code@2.1.358");
    // The hosts whose sign-in pages a command-line agent's sign-in may hand
    // to the user's other devices (lower case; HTTPS only): a relayed address
    // elsewhere is not offered, since any host could announce one.
    QStringList signInHosts = {QStringLiteral("claude.ai"), QStringLiteral("console.anthropic.com"),
                               QStringLiteral("auth.openai.com")};
    bool operator==(const AiHostInstallSettings&) const = default;
};

struct AppConfig {
    QString cloudProjectId;  // empty: the cloud platform does not come up
    // A PEM file of a further CA to trust besides the system's (a backend
    // with its own CA: the local devserver, a self-hosted installation).
    // Certificates are always verified.
    QString trustedCaFile;
    QString crashReportDsn;  // the crash-report project address; empty: nothing is reported
    // The GitHub OAuth application of the GitHub sign-in, and GitHub's site.
    QString githubClientId;
    QString githubAuthorizeUrl = QStringLiteral("https://github.com");
    EnvironmentBases production;
    EnvironmentBases staging;
    // Public-key pins by host name (lower case): each host's own pin and its
    // backups, as base64 of the SHA-256 of the key. Empty: no pinning.
    QHash<QString, QStringList> certificatePins;
    // Hosts besides the API's own from which received chat media may be
    // fetched (lower case; HTTPS only). Empty: only the API host.
    QStringList mediaHosts;
    // Where a device being set up answers on its own access point
    // ("<IPv4 address>[:port]"); tests and the local devserver point it at
    // loopback.
    QString deviceAccessPoint = QStringLiteral("192.168.4.1");
    // The public STUN server (port 19302) that calls fall back on when the
    // backend hands out no ICE servers. Empty: none, host candidates only.
    QString publicStunHost;
    // Whether calls also gather loopback candidates (two instances on one
    // computer, as the local backend runs them). Off: loopback is ignored.
    bool callLoopbackCandidates = false;
    // The public model hub whose collections the local model catalog
    // discovers: its web API's base ("https://…", no trailing "/"), and the
    // host name its entries name as their origin. A file that sets only the
    // base takes its host as the name.
    QString modelHubBaseUrl = QStringLiteral("https://huggingface.co");
    QString modelHubHostName = QStringLiteral("huggingface.co");
    // The support assistant's own service ("https://…", no trailing "/"),
    // apart from the API base: typed and voice support turns go there only.
    QString supportBaseUrl = QStringLiteral("https://support.casoru.com");
    MapTileSettings mapTiles;
    LocalMcpSettings localMcp;
    AiHostInstallSettings aiHostInstall;
    // The voice a fresh text-to-speech engine gets for Persian, by the name
    // the speech service lists. Empty: the engine's own Persian voice.
    QString defaultPersianVoice;

    static AppConfig builtInDefaults();
    // Reads a JSON file of the form
    //   {"cloudProjectId": "…", "crashReportDsn": "https://<key>@<host>/<project>",
    //    "production": {"apiBaseUrl": "https://…", "webBaseUrl": "https://…", "mqttUrl": "wss://…/mqtt"},
    //    "staging": {…},
    //    "trustedCaFile": "/path/ca.pem",
    //    "githubClientId": "…", "githubAuthorizeUrl": "https://github.com",
    //    "certificatePins": {"api.example.com": ["<base64 SHA-256>", "<backup>"]},
    //    "mediaHosts": ["media.example.com"], "deviceAccessPoint": "192.168.4.1",
    //    "publicStunHost": "stun.example.com", "callLoopbackCandidates": false,
    //    "modelHubBaseUrl": "https://hub.example", "modelHubHostName": "hub.example",
    //    "supportBaseUrl": "https://support.example", "defaultPersianVoice": "…",
    //    "mapTiles": {"url": "https://{s}.tiles.example/{z}/{x}/{y}{r}.png", "darkUrl": "…",
    //                 "attribution": "…", "subdomains": ["a", "b"], "retinaSuffix": "@2x"},
    //    "localMcp": {"address": "127.0.0.1:8081", "repositoryUrl": "https://…", "repositoryName": "owner/name",
    //                 "repositoryCommit": "<40 hex digits>"},
    //    "aiHostInstall": {"ollamaDownloadUrl": "https://…", "nodeDownloadUrl": "https://…",
    //                      "lmStudioDownloadUrl": "https://…",
    //                      "pythonDownloadUrl": "https://…", "codexPackage": "name@1.2.3",
    //                      "claudePackage": "@scope/name@1.2.3", "signInHosts": ["auth.example.com"]}}
    // Every key is optional; a missing or invalid value keeps its built-in
    // default and is described in `problems`. A missing file gives the
    // defaults; so does one that is no regular file or is over 1 MiB (which
    // is described).
    static AppConfig fromFile(const QString& path, QStringList* problems = nullptr);
    static AppConfig fromJson(const QByteArray& json, QStringList* problems = nullptr);
};

// An address fit for a message: anything written before its "@" (a user
// name and password) is replaced by "***".
QString redactedAddress(const QString& text);

// The configuration file read at start-up: $CASORU_CONFIG_FILE when set, else
// ~/.config/casoru/config.json.
QString appConfigPath();

// Installs a configuration and resets the environment to production, not yet
// fixed; adds its trusted CA (if any) to the TLS trust. Start-up calls it once
// with the file's content; tests call it freely.
// What makes the configuration partly unusable (the CA file) is added to
// problems.
void installAppConfig(const AppConfig& config, QStringList* problems = nullptr);
const AppConfig& appConfig();

bool isStaging();
QString apiBaseUrl();
QString webBaseUrl();
QString mqttUrl();

// The environment's name for reports: "staging" or "production".
QString environmentName();

// Chooses the environment from the cloud project id: one containing
// "staging" (any case) selects staging, anything else production.
void applyEnvFromProject(const QString& projectId);

// True once a base was read, so the environment can no longer switch.
bool environmentFixed();

// The purchase screens hide digital purchases only on Apple's phone platform;
// on the desktop every purchase control is shown.
inline constexpr bool hideDigitalPurchaseOnApple = false;

}  // namespace casoru
