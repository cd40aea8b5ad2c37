// The stored pending picture drafts as either screen reads them back: the
// readable ones, written by that screen and read again, are the same drafts,
// and every record it could not read is still stored afterwards.
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include "app/platform/preferences_store.h"
#include "app/services/faces/picture_drafts.h"
#include "fuzz/fuzz_target.h"

CASORU_FUZZ_TARGET(picture_drafts)
{
    using casoru::PictureDrafts;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    (void)PictureDrafts::toHex(PictureDrafts::fromHex(text));
    QTemporaryDir dir;
    if (!dir.isValid())
        return 0;
    casoru::PreferencesStore store(dir.filePath(QStringLiteral("preferences.db")));
    for (const PictureDrafts::Dialect dialect : {PictureDrafts::Dialect::uploads, PictureDrafts::Dialect::aiDetector}) {
        store.setString(QString::fromLatin1(PictureDrafts::kPendingKey), text);
        PictureDrafts drafts(dialect, &store);
        const QList<casoru::PictureDraft> read = drafts.loadPending();
        const int unreadable = drafts.unreadableCount();
        CASORU_FUZZ_CHECK(drafts.persistPending(read));
        PictureDrafts again(dialect, &store);
        CASORU_FUZZ_CHECK(again.loadPending() == read);
        // A list that is no array was kept aside and is gone from the entry.
        CASORU_FUZZ_CHECK(again.unreadableCount() == unreadable || read.isEmpty());
    }
    return 0;
}
