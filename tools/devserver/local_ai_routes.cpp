// The local model catalog's outside sources on the local backend: the subset
// of the public model hub's web API that discovery reads, below "/hf" (the
// application's configured hub base), and a remote catalog document at
// "/local_ai/catalog.json". The hub lists one "Desktop models" collection
// of two model repositories for "litert-community" and nothing for
// "google"; each repository's file listing offers a model file (and builds
// for the browser, which discovery passes over). The remote catalog adds
// one model for this computer and the two neural voices of demo_sherpa.h.
// None of them needs a session, as on the real hub.
#include <QString>

#include "tools/devserver/demo_sherpa.h"
#include "tools/devserver/dev_server.h"

namespace casoru::devserver {
namespace local_ai_routes {

using casoru::testing::FakeResponse;
using casoru::testing::RecordedRequest;

constexpr const char* kHubDemoSlug = "litert-community/desktop-models-6819b2f1";

Json hubFile(const char* path, qint64 bytes)
{
    return Json{{"type", "file"}, {"path", path}, {"size", bytes}};
}

// The file listings of the collection's repositories, by repository id.
Json hubTree(const QString& repoId)
{
    constexpr qint64 kMb = 1024 * 1024;
    if (repoId == QLatin1String("litert-community/Gemma3-270M-IT"))
        return Json::array({hubFile("README.md", 4200), hubFile("gemma3-270m-it-q8.task", 290 * kMb),
                            hubFile("gemma3-270m-it-q8-web.task", 280 * kMb),
                            hubFile("gemma3-270m-it-q8.litertlm", 304 * kMb)});
    if (repoId == QLatin1String("litert-community/DeepSeek-R1-Distill-Qwen-1.5B"))
        return Json::array({hubFile(".gitattributes", 1500),
                            hubFile("DeepSeek-R1-Distill-Qwen-1.5B_multi-prefill-seq_q8_ekv1280.task", 1833 * kMb)});
    return nullptr;
}

Json remoteCatalog(const QString& baseUrl)
{
    Json entries = Json::array(
        {Json{{"id", "tinyllama-1.1b-chat"},
              {"name", "TinyLlama 1.1B Chat"},
              {"publisher", "TinyLlama"},
              {"description", "A small chat model from this organisation's own catalog."},
              {"tasks", {"chat", "promptLab"}},
              {"modalities", {"text"}},
              {"url", (baseUrl + QStringLiteral("/local_ai/files/TinyLlama-1.1B-Chat-q8.task")).toStdString()},
              {"sizeMb", 1095},
              {"minRamMb", 1536},
              {"format", "task"},
              {"modelType", "llama"},
              {"platforms", {"windows", "macos", "linux"}},
              {"gated", false},
              {"licenseName", "Apache 2.0"},
              {"licenseUrl", nullptr}}});
    // The neural voices, from this backend's own archives.
    for (const Json& voice : sherpaDemoCatalogEntries(baseUrl))
        entries.push_back(voice);
    return entries;
}

void install(DevServer& dev)
{
    auto& b = dev.backend();
    b.route("GET", "/hf/api/collections", [](const RecordedRequest& r) {
        if (r.query.queryItemValue(QStringLiteral("owner")) == QLatin1String("litert-community"))
            return FakeResponse::json(
                200, Json::array({Json{{"slug", kHubDemoSlug}, {"title", "Desktop models"}, {"upvotes", 12}}}));
        return FakeResponse::json(200, Json::array());
    });
    b.route("GET", "/hf/api/collections/*", [](const RecordedRequest& r) {
        if (r.path != QStringLiteral("/hf/api/collections/") + QLatin1String(kHubDemoSlug))
            return FakeResponse::json(404, Json{{"error", "Collection not found"}});
        return FakeResponse::json(
            200,
            Json{{"slug", kHubDemoSlug},
                 {"title", "Desktop models"},
                 {"items",
                  Json::array({Json{{"type", "model"}, {"id", "litert-community/Gemma3-270M-IT"}},
                               Json{{"type", "model"}, {"id", "litert-community/DeepSeek-R1-Distill-Qwen-1.5B"}},
                               Json{{"type", "paper"}, {"id", "2503.19786"}}})}});
    });
    b.route("GET", "/hf/api/models/*", [](const RecordedRequest& r) {
        const QString prefix = QStringLiteral("/hf/api/models/");
        const QString suffix = QStringLiteral("/tree/main");
        if (!r.path.startsWith(prefix) || !r.path.endsWith(suffix))
            return FakeResponse::json(404, Json{{"error", "Not found"}});
        const Json tree = hubTree(r.path.mid(prefix.size(), r.path.size() - prefix.size() - suffix.size()));
        if (tree.is_null())
            return FakeResponse::json(404, Json{{"error", "Repository not found"}});
        return FakeResponse::json(200, tree);
    });
    b.route("GET", "/local_ai/catalog.json",
            [&dev](const RecordedRequest&) { return FakeResponse::json(200, remoteCatalog(dev.baseUrl())); });
}

}  // namespace local_ai_routes

CASORU_DEVSERVER_ROUTES(local_ai_routes::install);

}  // namespace casoru::devserver
