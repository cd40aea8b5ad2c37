/*
 * Reads a JSON file of face vectors and keeps the result in memory. load() fills loaded_ through
 * parse() on the first call and hands out copies after that, until reset() empties it. parse()
 * needs no state and accepts a document as a whole or not at all.
 */
#include "app/services/faces/face_embedding_store.h"

#include <QDir>
#include <QFile>

#include <nlohmann/json.hpp>

#include "app/core/json_depth.h"
#include "app/platform/app_paths.h"

namespace casoru {
namespace {

// Far above what a household's enrolled faces take.
constexpr qint64 kFaceEmbeddingsMaxBytes = 64 * 1024 * 1024;

}  // namespace

FaceEmbeddingStore& FaceEmbeddingStore::instance()
{
    static FaceEmbeddingStore store;
    return store;
}

QString FaceEmbeddingStore::filePath()
{
    return QDir(AppPaths::supportDir()).filePath(QStringLiteral("face_embeddings.json"));
}

// One malformed part discards everything, so callers never see a partly read map. {"Ann": [[0.1,
// 0.2], [0.3]]} gives Ann two vectors of lengths 2 and 1, as lengths are not compared; a string in
// place of 0.3 gives an empty map.
FaceEmbeddings FaceEmbeddingStore::parse(const QByteArray& json)
{
    using Json = nlohmann::ordered_json;
    const Json doc = parseJsonBounded(json);
    if (doc.is_discarded() || !doc.is_object())
        return {};
    FaceEmbeddings out;
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        if (!it.value().is_array())
            return {};
        QList<QVector<float>> vectors;
        for (const Json& vector : it.value()) {
            if (!vector.is_array())
                return {};
            QVector<float> v;
            v.reserve(static_cast<qsizetype>(vector.size()));
            for (const Json& n : vector) {
                if (!n.is_number())
                    return {};
                v.push_back(n.get<float>());
            }
            vectors.push_back(v);
        }
        out.insert(QString::fromStdString(it.key()), vectors);
    }
    return out;
}

QCoro::Task<FaceEmbeddings> FaceEmbeddingStore::load()
{
    if (!loaded_) {
        FaceEmbeddings read;
        QFile file(filePath());
        // A missing file has size 0 and passes the size test, then fails to open, which leaves the
        // map empty. The limit is tested before anything is read into memory.
        if (file.size() <= kFaceEmbeddingsMaxBytes && file.open(QIODevice::ReadOnly))
            read = parse(file.readAll());
        // An empty outcome is remembered too, so a file that appears later is not noticed before
        // reset().
        loaded_ = read;
    }
    FaceEmbeddings copy = *loaded_;
    co_return copy;
}

}  // namespace casoru
