#pragma once
// The logic of MediaSendPreviewScreen.qml, the full-screen page between a
// pick and a send: the picked files in the order the user leaves them, the
// one shown large, the caption, the image quality and, when the pick came
// from the picture library, more pictures added to the end.
//
//   MediaSendPreviewScreenState preview(items, addMore, "Mia");
//   preview.reorder(1, 2);  preview.setCaption(" hi ");  preview.send();
//   preview.result();       // the request, or nothing when it was cancelled
//
// It closes once: with a request on send, with nothing on cancel or when its
// last item is removed.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

#include "app/features/messages/domain/image_preparation.h"
#include "app/shared/models/chat_attachment.h"

namespace casoru::messages {

struct MediaSendItem {
    QString path;  // the picked file
    QString name;  // shown, and sent as the file name
    ChatAttachmentKind kind = ChatAttachmentKind::file;
    bool operator==(const MediaSendItem&) const = default;
};

struct MediaSendRequest {
    std::vector<MediaSendItem> items;
    QString caption;  // trimmed
    ImageSendQuality quality = ImageSendQuality::standard;
};

class MediaSendPreviewScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the attachment sender opens the preview")
    Q_PROPERTY(QVariantList items READ itemsList NOTIFY itemsChanged)
    Q_PROPERTY(int count READ count NOTIFY itemsChanged)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY selectionChanged)
    Q_PROPERTY(QVariantMap selectedItem READ selectedItem NOTIFY selectionChanged)
    Q_PROPERTY(QString title READ title NOTIFY itemsChanged)
    Q_PROPERTY(bool hasImages READ hasImages NOTIFY itemsChanged)
    Q_PROPERTY(bool canAddMore READ canAddMore CONSTANT)
    Q_PROPERTY(bool showStrip READ showStrip NOTIFY itemsChanged)
    Q_PROPERTY(bool originalQuality READ originalQuality NOTIFY qualityChanged)
    Q_PROPERTY(QString caption READ caption WRITE setCaption NOTIFY captionChanged)
public:
    using AddMore = std::function<QCoro::Task<std::vector<MediaSendItem>>()>;

    MediaSendPreviewScreenState(std::vector<MediaSendItem> items, AddMore addMore, QString recipientName,
                                QObject* parent = nullptr);

    const std::vector<MediaSendItem>& items() const { return items_; }
    QVariantList itemsList() const;
    int count() const { return int(items_.size()); }
    int selectedIndex() const;
    QVariantMap selectedItem() const;
    QString title() const { return titleFor(recipientName_, count()); }
    bool hasImages() const;
    bool canAddMore() const { return bool(addMore_); }
    bool showStrip() const { return count() >= 2 || canAddMore(); }
    bool originalQuality() const { return quality_ == ImageSendQuality::original; }
    ImageSendQuality quality() const { return quality_; }
    QString caption() const { return caption_; }
    void setCaption(const QString& caption);

    bool isClosed() const { return closed_; }
    const std::optional<MediaSendRequest>& result() const { return result_; }

    // The item taken out at `from` goes in at `to`, counted after the
    // removal, and is selected.
    Q_INVOKABLE void reorder(int from, int to);
    Q_INVOKABLE void removeAt(int index);
    Q_INVOKABLE void select(int index);
    Q_INVOKABLE void toggleQuality();
    Q_INVOKABLE void addMore();
    QCoro::Task<> addMoreAsync();
    Q_INVOKABLE void send();
    Q_INVOKABLE void cancel();

    // "Send to <name>" for a name; else "Send media" or "Send <n> items".
    static QString titleFor(const QString& recipientName, int count);

signals:
    void itemsChanged();
    void selectionChanged();
    void qualityChanged();
    void captionChanged();
    // Once, with result() set on a send.
    void closed();

private:
    static QCoro::Task<> doAddMore(QPointer<MediaSendPreviewScreenState> self);
    void close(std::optional<MediaSendRequest> result);

    std::vector<MediaSendItem> items_;
    AddMore addMore_;
    QString recipientName_;
    QString caption_;
    ImageSendQuality quality_ = ImageSendQuality::standard;
    int selected_ = 0;
    bool closed_ = false;
    std::optional<MediaSendRequest> result_;
};

}  // namespace casoru::messages
