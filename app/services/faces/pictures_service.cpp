/*
 * Sends the picture requests to the backend as coroutines and turns the answers into labels and
 * picture items. Most operations go through picturesServiceCall, while upload builds its own
 * multipart request and therefore checks the token, timeout and status itself. Uploads and region
 * updates both take their region from pictureRegionObject, so the two send the same form. The
 * writing operations return no value: finishing without an exception is the sign of success.
 */
#include "app/services/faces/pictures_service.h"

#include <QUuid>

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <vector>

#include "app/shared/services/api_client.h"
#include "app/shared/services/api_response.h"
#include "app/shared/services/pinned_http_client.h"
#include "app/shared/services/transport_error.h"
#include "app/shared/utils/json_read.h"

namespace casoru {
namespace {

// Names are tried in order, and a key that holds null still counts as found, so callers have to
// test for null themselves.
const Json* picturesServiceKey(const Json& obj, std::initializer_list<const char*> names)
{
    if (!obj.is_object())
        return nullptr;
    for (const char* name : names) {
        const auto it = obj.find(name);
        if (it != obj.end())
            return &*it;
    }
    return nullptr;
}

// Accepts a null pointer so that a lookup can be passed straight in; a missing key, a null and a
// value that does not read as text all become an empty text.
QString picturesServiceText(const Json* v)
{
    if (!v || v->is_null())
        return {};
    return jsonread::asString(*v).value_or(QString());
}

// The arguments are taken by value so that the coroutine's frame owns them while the request is
// suspended.
QCoro::Task<ApiResponse> picturesServiceCall(QString method, QString path, ApiQuery query,
                                             std::optional<QString> textBody = std::nullopt)
{
    ApiRequestOptions options;
    options.method = std::move(method);
    options.query = std::move(query);
    options.textBody = std::move(textBody);
    co_return co_await ApiClient::request(std::move(path), std::move(options));
}

}  // namespace

// Understands two forms of answer: "items", where each entry carries its own label and type, and
// "labels", where one type applies to the whole list. The second is tried only when the first is
// missing, empty or not a list.
QList<LabelType> PicturesService::readLabelsTypes(const Json& data)
{
    QList<LabelType> out;
    const Json* items = picturesServiceKey(data, {"items", "Items"});
    if (items && items->is_array() && !items->empty()) {
        for (const Json& e : *items) {
            if (!e.is_object())
                continue;
            LabelType lt{picturesServiceText(picturesServiceKey(e, {"label", "Label"})),
                         picturesServiceText(picturesServiceKey(e, {"type", "Type"}))};
            // An entry without a type is dropped, but one with an empty label is kept.
            if (!lt.type.isEmpty())
                out.push_back(lt);
        }
        // Returns even if no entry was usable; a filled "items" list rules out the "labels" form.
        return out;
    }
    const Json* labels = picturesServiceKey(data, {"labels", "Labels"});
    if (labels && labels->is_array() && !labels->empty()) {
        // The type is "face" unless "types" has entries, and then only its first is used: labels a
        // and b with types object and face both become object.
        QString type = QStringLiteral("face");
        const Json* types = picturesServiceKey(data, {"types", "Types"});
        if (types && types->is_array() && !types->empty())
            type = picturesServiceText(&types->at(0));
        for (const Json& label : *labels)
            out.push_back({picturesServiceText(&label), type});
    }
    return out;
}

QList<PictureItem> PicturesService::readPictures(const Json& data)
{
    QList<PictureItem> out;
    const Json* pictures = picturesServiceKey(data, {"pictures", "Pictures"});
    // A missing or null list means no pictures. Any other value that is not a list throws, so a
    // malformed answer is not mistaken for an empty one.
    if (!pictures || pictures->is_null())
        return out;
    if (!pictures->is_array())
        throw std::runtime_error("the pictures answer holds no list");
    for (const Json& e : *pictures) {
        if (e.is_object())
            out.push_back(PictureItem::fromMap(e));
    }
    return out;
}

QCoro::Task<QList<LabelType>> PicturesService::getLabelsTypes(QString userId)
{
    const ApiQuery picturesQuery1{{QStringLiteral("userId"), userId}};
    const ApiResponse r =
        co_await picturesServiceCall(QStringLiteral("GET"), QStringLiteral("/pictures/labelsAndTypes"), picturesQuery1);
    co_return readLabelsTypes(r.dataOrEmpty());
}

QCoro::Task<QList<PictureItem>> PicturesService::getByLabelAndType(QString userId, QString label, QString type)
{
    const ApiQuery picturesQuery2{
        {QStringLiteral("userId"), userId}, {QStringLiteral("label"), label}, {QStringLiteral("type"), type}};
    const ApiResponse r =
        co_await picturesServiceCall(QStringLiteral("GET"), QStringLiteral("/pictures/byLabelAndType"), picturesQuery2);
    co_return readPictures(r.dataOrEmpty());
}

// Sends one request per picture, each after the one before has been answered. The first failure
// ends the loop with an exception: if the third picture fails, the first two have already been
// accepted and the later ones are not sent.
QCoro::Task<> PicturesService::upload(QString userId, QList<PendingUpload> items)
{
    for (const PendingUpload& item : items) {
        // Built first: a box without points fails before anything is sent.
        const Json box = pictureRegionObject(item.points, item.color, item.shape, item.type, item.imageWidth,
                                             item.imageHeight, item.opacity);
        // Asked for again with each picture, so a long list does not depend on a token fetched at
        // its start.
        const QString token = co_await ApiClient::freshAccessToken();
        // The region travels as JSON text in an ordinary part, and the file name is the same for
        // every picture, whatever format its bytes have.
        const std::vector<MultipartPart> parts{
            {QStringLiteral("label"), item.label.toUtf8(), {}, {}},
            {QStringLiteral("type"), item.type.toUtf8(), {}, {}},
            {QStringLiteral("boundingBoxes"), QByteArray::fromStdString(box.dump()), {}, {}},
            {QStringLiteral("files"), item.bytes, QStringLiteral("image.png"), {}},
        };
        // A random boundary of 32 hex digits after the prefix is very unlikely to occur inside the
        // picture's bytes. The header and encodeMultipart must be given the same one, or the body
        // cannot be split into its parts.
        const QByteArray boundary = "----casoru" + QUuid::createUuid().toByteArray(QUuid::Id128);
        HttpRequest request;
        request.method = "POST";
        request.url = ApiClient::uri(QStringLiteral("/pictures"), {{QStringLiteral("userId"), userId}});
        request.headers.append({"Content-Type", "multipart/form-data; boundary=" + boundary});
        // Without a token the request still goes out, just with no Authorization header.
        if (!token.isEmpty())
            request.headers.append({"Authorization", "Bearer " + token.toUtf8()});
        request.body = ApiClient::encodeMultipart(parts, boundary);
        HttpSendOptions options;
        options.timeout = kUploadTimeout;
        options.maxBodyBytes = ApiRequestOptions::kUploadAnswerMaxBytes;
        HttpResponse response;
        try {
            response = co_await ApiClient::pinnedHttp().send(std::move(request), options);
        } catch (const TransportError& e) {
            // A timeout is turned into an ApiException with status 0, which no HTTP answer has.
            // Other transport errors pass on unchanged, so callers may meet both exception types.
            if (e.kind() == TransportError::Kind::timeout)
                throw ApiException(0, QStringLiteral("Upload timed out"));
            throw;
        }
        // This request does not go through ApiClient::request, so an answer outside 200 to 299 has
        // to be turned into an exception here.
        if (response.status < 200 || response.status >= 300)
            throw ApiException(response.status, QStringLiteral("Upload failed"));
    }
}

// The height comes before the width in this signature, while pictureRegionObject takes the width
// first. Both are doubles, so swapping them at a call still compiles.
QCoro::Task<> PicturesService::updateBoundingBox(QString userId, QString pictureId, QList<Point> points, QString color,
                                                 QString shape, QString type, double imageHeight, double imageWidth,
                                                 double opacity)
{
    // Built before the request, so a box without points throws and nothing is sent.
    const Json box = pictureRegionObject(points, color, shape, type, imageWidth, imageHeight, opacity);
    // The backend binds the body to a text: the region's JSON sent as a JSON string.
    const Json literal = box.dump();
    const ApiQuery picturesQuery3{{QStringLiteral("userId"), userId}, {QStringLiteral("pictureId"), pictureId}};
    // The second dump adds the outer quotes and escapes the inner ones: {"a":1} goes out as
    // "{\"a\":1}". PictureItem::fromMap can read a region stored in that encoded form.
    co_await picturesServiceCall(QStringLiteral("PUT"), QStringLiteral("/pictures/boundingBox"), picturesQuery3,
                                 QString::fromStdString(literal.dump()));
}

// The type only selects which label is meant and is not changed; updateLabelAndType is the call
// that can change both.
QCoro::Task<> PicturesService::updateLabel(QString userId, QString type, QString oldLabel, QString newLabel)
{
    const ApiQuery picturesQuery4{{QStringLiteral("userId"), userId},
                                  {QStringLiteral("type"), type},
                                  {QStringLiteral("oldLabel"), oldLabel},
                                  {QStringLiteral("newLabel"), newLabel}};
    co_await picturesServiceCall(QStringLiteral("PUT"), QStringLiteral("/pictures/label"), picturesQuery4);
}

QCoro::Task<> PicturesService::updateLabelAndType(QString userId, QString oldLabel, QString oldType, QString newLabel,
                                                  QString newType)
{
    const ApiQuery picturesQuery5{{QStringLiteral("userId"), userId},
                                  {QStringLiteral("oldLabel"), oldLabel},
                                  {QStringLiteral("oldType"), oldType},
                                  {QStringLiteral("newLabel"), newLabel},
                                  {QStringLiteral("newType"), newType}};
    co_await picturesServiceCall(QStringLiteral("PUT"), QStringLiteral("/pictures/labelAndType"), picturesQuery5);
}

QCoro::Task<> PicturesService::deletePicture(QString userId, QString pictureId)
{
    const ApiQuery picturesQuery6{{QStringLiteral("userId"), userId}, {QStringLiteral("pictureId"), pictureId}};
    co_await picturesServiceCall(QStringLiteral("DELETE"), QStringLiteral("/pictures/delete"), picturesQuery6);
}

// No picture ids are sent: label and type together name what is to go, in a single request. Drafts
// and known labels on this computer are not touched here; PictureDrafts::purgeLabel handles those.
QCoro::Task<> PicturesService::deleteByLabelAndType(QString userId, QString label, QString type)
{
    const ApiQuery picturesQuery7{
        {QStringLiteral("userId"), userId}, {QStringLiteral("label"), label}, {QStringLiteral("type"), type}};
    co_await picturesServiceCall(QStringLiteral("DELETE"), QStringLiteral("/pictures/deleteByLabelAndType"),
                                 picturesQuery7);
}

}  // namespace casoru
