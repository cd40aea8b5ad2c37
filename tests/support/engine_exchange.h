#pragma once
// One request to a local engine through Qt's own HTTP client, keeping what
// each read brought, so a test sees a stream arrive piece by piece.
//
//   EngineExchange x(engine.baseUrl(), "POST", "/api/chat", {{"model", "m"}, ...});
//   ASSERT_TRUE(waitUntil([&] { return x.finished; }));
//   x.status, x.header("content-type"), x.body, x.reads, x.lines(), x.error

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <memory>

namespace casoru::testing {

class EngineExchange {
public:
    using Json = nlohmann::ordered_json;

    EngineExchange(const QString& base, const QByteArray& method, const QString& path, const Json& json = nullptr)
        : http_(std::make_unique<QNetworkAccessManager>())
    {
        QNetworkRequest request(QUrl(base + path));
        const QByteArray payload = json.is_null() ? QByteArray() : QByteArray::fromStdString(json.dump());
        if (!payload.isEmpty())
            request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        reply_ = http_->sendCustomRequest(request, method, payload);
        QObject::connect(reply_, &QNetworkReply::metaDataChanged, reply_,
                         [this] { status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); });
        QObject::connect(reply_, &QNetworkReply::readyRead, reply_, [this] {
            const QByteArray got = reply_->readAll();
            reads.append(got);
            body += got;
        });
        QObject::connect(reply_, &QNetworkReply::finished, reply_, [this] {
            status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            const QByteArray rest = reply_->isOpen() ? reply_->readAll() : QByteArray();
            if (!rest.isEmpty()) {
                reads.append(rest);
                body += rest;
            }
            error = reply_->error();
            finished = true;
        });
    }
    ~EngineExchange()
    {
        if (!finished)
            reply_->abort();
    }
    EngineExchange(const EngineExchange&) = delete;
    EngineExchange& operator=(const EngineExchange&) = delete;

    QByteArray header(const QByteArray& name) const { return reply_->rawHeader(name); }
    bool hasHeader(const QByteArray& name) const { return reply_->hasRawHeader(name); }
    // The body as the JSON it holds (discarded when it is none).
    Json json() const { return Json::parse(body.constData(), body.constData() + body.size(), nullptr, false); }
    // The complete lines received so far, without their line ends.
    QList<QByteArray> lines() const
    {
        QList<QByteArray> out = body.split('\n');
        out.removeLast();  // what follows the last line end
        return out;
    }
    // A stream decoded: each line of newline-delimited JSON, or each
    // "data:" payload of server-sent events ("[DONE]" as a text).
    Json stream() const
    {
        Json out = Json::array();
        for (QByteArray line : lines()) {
            line = line.trimmed();
            if (line.isEmpty())
                continue;
            if (line.startsWith("data:"))
                line = line.mid(5).trimmed();
            Json item = Json::parse(line.constData(), line.constData() + line.size(), nullptr, false);
            out.push_back(item.is_discarded() ? Json(line.toStdString()) : item);
        }
        return out;
    }

    int status = 0;
    QByteArray body;
    QList<QByteArray> reads;
    bool finished = false;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;

private:
    std::unique_ptr<QNetworkAccessManager> http_;
    QNetworkReply* reply_ = nullptr;
};

}  // namespace casoru::testing
