#pragma once
// The REST client of the backend's labelled training pictures ("/pictures").
// Reads go through ApiClient::request (its ApiException reaches the caller);
// uploads send one multipart request per picture with the bearer token and
// stop at the first one refused.
//
//   QList<LabelType> labels = co_await PicturesService::getLabelsTypes(userId);
//   co_await PicturesService::upload(userId, items);   // ApiException(500, "Upload failed")

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>

#include "app/services/faces/picture_item.h"

namespace casoru {

class PicturesService {
public:
    // One upload request that has not been answered in this time fails with
    // ApiException(0, "Upload timed out"); its picture and those after it stay
    // with the caller.
    static constexpr std::chrono::seconds kUploadTimeout{60};

    static QCoro::Task<QList<LabelType>> getLabelsTypes(QString userId);
    static QCoro::Task<QList<PictureItem>> getByLabelAndType(QString userId, QString label, QString type);
    static QCoro::Task<> upload(QString userId, QList<PendingUpload> items);
    static QCoro::Task<> updateBoundingBox(QString userId, QString pictureId, QList<Point> points, QString color,
                                           QString shape, QString type, double imageHeight, double imageWidth,
                                           double opacity);
    static QCoro::Task<> updateLabel(QString userId, QString type, QString oldLabel, QString newLabel);
    static QCoro::Task<> updateLabelAndType(QString userId, QString oldLabel, QString oldType, QString newLabel,
                                            QString newType);
    static QCoro::Task<> deletePicture(QString userId, QString pictureId);
    static QCoro::Task<> deleteByLabelAndType(QString userId, QString label, QString type);

    // The readers of the two list answers (their data object).
    static QList<LabelType> readLabelsTypes(const Json& data);
    static QList<PictureItem> readPictures(const Json& data);
};

}  // namespace casoru
