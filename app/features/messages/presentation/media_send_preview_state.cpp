/*
 * Holds the picked files while the user arranges them, and turns them into one MediaSendRequest or
 * into nothing. Edits change items_ or selected_ and then emit the signals that the QML properties
 * listen to, so data is always changed before the page reads it again. Sending, cancelling and
 * removing the last item meet in close(), which sets closed_ for good; reordering, removing,
 * adding and sending do nothing after that. Adding more waits on a callback and checks afterwards
 * that the object still lives and is open.
 */
#include "app/features/messages/presentation/media_send_preview_state.h"

#include <QUrl>

#include <algorithm>

#include "app/core/spawn.h"

namespace casoru::messages {

MediaSendPreviewScreenState::MediaSendPreviewScreenState(std::vector<MediaSendItem> items, AddMore addMore,
                                                         QString recipientName, QObject* parent)
    : QObject(parent), items_(std::move(items)), addMore_(std::move(addMore)), recipientName_(std::move(recipientName))
{}

QVariantList MediaSendPreviewScreenState::itemsList() const
{
    QVariantList out;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const MediaSendItem& it = items_[i];
        // The key joins position and path, so the same file picked twice still gets two keys. The
        // path goes in last, so a "%1" or "%2" inside a file name is not taken for a placeholder.
        out.append(QVariantMap{{QStringLiteral("path"), it.path},
                               {QStringLiteral("name"), it.name},
                               {QStringLiteral("kind"), chatAttachmentKindName(it.kind)},
                               {QStringLiteral("source"), QUrl::fromLocalFile(it.path).toString()},
                               {QStringLiteral("key"), QStringLiteral("media-thumb-%1-%2").arg(i).arg(it.path)}});
    }
    return out;
}

int MediaSendPreviewScreenState::selectedIndex() const
{
    // With no items the upper bound below would be -1, and std::clamp is undefined when its bounds
    // are crossed.
    if (items_.empty())
        return 0;
    return std::clamp(selected_, 0, count() - 1);
}

QVariantMap MediaSendPreviewScreenState::selectedItem() const
{
    if (items_.empty())
        return {};
    return itemsList().at(selectedIndex()).toMap();
}

bool MediaSendPreviewScreenState::hasImages() const
{
    return std::any_of(items_.begin(), items_.end(),
                       [](const MediaSendItem& it) { return it.kind == ChatAttachmentKind::image; });
}

void MediaSendPreviewScreenState::setCaption(const QString& caption)
{
    if (caption == caption_)
        return;
    caption_ = caption;
    emit captionChanged();
}

void MediaSendPreviewScreenState::reorder(int from, int to)
{
    // With a, b, c, reorder(0, 2) erases a, clamps 2 to the new count of 2 and inserts at the end,
    // giving b, c, a. A target of 9 ends in the same place.
    if (closed_ || from < 0 || from >= count())
        return;
    MediaSendItem moved = items_[std::size_t(from)];
    items_.erase(items_.begin() + from);
    to = std::clamp(to, 0, count());
    items_.insert(items_.begin() + to, std::move(moved));
    selected_ = to;
    emit itemsChanged();
    emit selectionChanged();
}

void MediaSendPreviewScreenState::removeAt(int index)
{
    if (closed_ || index < 0 || index >= count())
        return;
    items_.erase(items_.begin() + index);
    // Removing the last of three while it is selected leaves a count of 2 and moves the selection
    // to 1.
    if (selected_ >= count())
        selected_ = std::max(0, count() - 1);
    emit itemsChanged();
    // Sent even when the index stays the same, because another item may now stand there and
    // selectedItem is notified by this signal.
    emit selectionChanged();
    if (items_.empty())
        close(std::nullopt);
}

void MediaSendPreviewScreenState::select(int index)
{
    if (index < 0 || index >= count() || index == selected_)
        return;
    selected_ = index;
    emit selectionChanged();
}

void MediaSendPreviewScreenState::toggleQuality()
{
    quality_ = quality_ == ImageSendQuality::standard ? ImageSendQuality::original : ImageSendQuality::standard;
    emit qualityChanged();
}

void MediaSendPreviewScreenState::addMore()
{
    spawnGuarded(addMoreAsync(), QStringLiteral("messages.preview.addMore"));
}

QCoro::Task<> MediaSendPreviewScreenState::addMoreAsync()
{
    return doAddMore(QPointer(this));
}

QCoro::Task<> MediaSendPreviewScreenState::doAddMore(QPointer<MediaSendPreviewScreenState> self)
{
    if (!self || !self->addMore_ || self->closed_)
        co_return;
    // The callback is copied into the coroutine frame, since its captures must outlive the wait
    // even if the object does not.
    AddMore addMore = self->addMore_;
    std::vector<MediaSendItem> more = co_await addMore();
    if (!self || self->closed_ || more.empty())
        co_return;
    for (MediaSendItem& it : more)
        self->items_.push_back(std::move(it));
    self->selected_ = self->count() - 1;
    emit self->itemsChanged();
    emit self->selectionChanged();
}

void MediaSendPreviewScreenState::send()
{
    if (closed_ || items_.empty())
        return;
    // The items are copied, so the list the page is bound to stays whole after closing.
    close(MediaSendRequest{items_, caption_.trimmed(), quality_});
}

void MediaSendPreviewScreenState::cancel()
{
    close(std::nullopt);
}

void MediaSendPreviewScreenState::close(std::optional<MediaSendRequest> result)
{
    if (closed_)
        return;
    // Both fields are set before the signal, so a handler can read result(), and a second close
    // from inside it returns at once.
    closed_ = true;
    result_ = std::move(result);
    emit closed();
}

QString MediaSendPreviewScreenState::titleFor(const QString& recipientName, int count)
{
    if (!recipientName.trimmed().isEmpty())
        return QStringLiteral("Send to ") + recipientName.trimmed();
    return count >= 2 ? QStringLiteral("Send %1 items").arg(count) : QStringLiteral("Send media");
}

}  // namespace casoru::messages
