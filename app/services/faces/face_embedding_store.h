#pragma once
// The enrolled faces as the recogniser last wrote them ("face_embeddings.json"
// in the support folder, rewritten on every reload): label -> one vector per
// enrolled picture. Read once per run; a missing or unreadable file reads as
// no one enrolled.
//
//   FaceEmbeddings enrolled = co_await FaceEmbeddingStore::instance().load();

#include <QHash>
#include <QList>
#include <QString>
#include <QVector>

#include <qcoro/qcorotask.h>

#include <optional>

namespace casoru {

using FaceEmbeddings = QHash<QString, QList<QVector<float>>>;

class FaceEmbeddingStore {
public:
    static FaceEmbeddingStore& instance();
    static QString filePath();

    QCoro::Task<FaceEmbeddings> load();
    // The file's content as a map; empty for anything that does not read.
    static FaceEmbeddings parse(const QByteArray& json);

    // Forgets the loaded map (sign-out, tests).
    void reset() { loaded_.reset(); }

private:
    std::optional<FaceEmbeddings> loaded_;
};

}  // namespace casoru
