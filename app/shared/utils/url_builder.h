#pragma once
// Building request addresses without concatenating outside values. Fixed path
// text comes from the code; every outside value is either one path segment
// (percent-encoded, so "/", "?", "#", ".." cannot change the address) or a
// query value (encoded as well).
//
//   QUrl u = UrlBuilder(apiBaseUrl)            // "https://api.example/v1"
//                .path("/Camera")              // fixed text from the code
//                .segment(cameraId)            // outside value: one segment
//                .query({{"userId", id}, {"page", "2"}})
//                .build();
//
// Query parameters keep the order given. A segment that is empty, "." or ".."
// would change which path is addressed, so it makes the whole address invalid
// (build() answers an invalid QUrl and the request fails instead of reaching
// another endpoint).

#include <QString>
#include <QUrl>

#include <utility>
#include <vector>

namespace casoru {

using UrlQuery = std::vector<std::pair<QString, QString>>;

class UrlBuilder {
public:
    explicit UrlBuilder(const QString& base);

    // Appends fixed path text ("/token/logout"); it is encoded like a path,
    // keeping "/" as the separator. Never pass outside values here.
    UrlBuilder& path(const QString& fixedPath);
    // Appends one segment, with every reserved character percent-encoded.
    UrlBuilder& segment(const QString& value);
    UrlBuilder& query(const QString& key, const QString& value);
    UrlBuilder& query(const UrlQuery& params);

    bool isValid() const { return valid_; }
    QUrl build() const;
    QString toString() const { return QString::fromLatin1(build().toEncoded()); }

private:
    QByteArray base_;
    QByteArray path_;
    QByteArray query_;
    bool valid_ = true;
};

// Percent-encodes a value for use as one path segment.
QByteArray encodePathSegment(const QString& value);

// A value encoded as one component of a form-style query: everything but
// letters, digits and "-._~" percent-encoded, a blank written as "+"
// ("a b&c" gives "a+b%26c").
QByteArray encodeQueryComponent(const QString& value);

}  // namespace casoru
