#pragma once
// The local mirror of the user's labelled face pictures that the face
// recogniser learns from: one folder per label under an application-owned,
// user-only folder, each with the label's pictures and a "metadata.json"
// naming every picture file and the region that holds the face.
//
// Labels are free text from the backend, so a label never names a folder
// directly: it is mapped to a safe folder name (see folderNameForLabel) and
// the real label stays in metadata.json. The mirror only ever deletes
// folders it made itself (each holds a marker file), and never follows a
// link while deleting.
//
//   co_await FacePicturesSyncService::syncAllFacePictures(userId, {"Alice", "Bob"});
//   bool ready = co_await FacePicturesSyncService::hasMetadataForLabels({"Alice"});

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace casoru {

class FacePicturesSyncService {
public:
    static constexpr const char* kRootMarker = ".casoru-face-pictures";
    static constexpr const char* kLabelMarker = ".casoru-face-label";

    // The mirror's root (<cache folder>/face_pictures), created when missing.
    static QString getPicturesDirectoryPath();

    // Keeps the folders of exactly these labels (and those starting with
    // "_"), removing the mirror's other label folders, then syncs each label.
    static QCoro::Task<> syncAllFacePictures(QString userId, QStringList labels);
    // Refreshes one label's folder and metadata from the backend. Fails only
    // when the picture list cannot be fetched. A picture that cannot be had
    // this time keeps its older file and metadata until a later sync.
    static QCoro::Task<> syncFacePicturesForLabel(QString userId, QString label);
    // Every label (trimmed, blanks ignored) has its metadata.json; true for none.
    static QCoro::Task<bool> hasMetadataForLabels(QStringList labels);
    // Deletes every label folder of the mirror and the root itself when
    // nothing foreign is left in it.
    static QCoro::Task<> clearAllPictures();
    // Bytes the mirror takes on disk (for the settings' cache sizes).
    static qint64 sizeOfPictures();

    // The folder name for a label: the trimmed label with characters that a
    // file name cannot hold (and "%", a leading "." or "_") percent-encoded,
    // so two labels never share a folder. Nothing for a blank label or one
    // longer than 200 bytes.
    static std::optional<QString> folderNameForLabel(const QString& label);
    // A picture's file name (without ".jpg"): its id, or <label>_<index> when
    // it has none, with the characters a file name cannot hold replaced by "_".
    static QString pictureFileName(const QString& id, const QString& label, int index);
};

}  // namespace casoru
