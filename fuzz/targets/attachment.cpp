// An attachment map as the hub and the chat database hand it over, and its
// URL: what reads writes back the same, the file name kept for a download is
// a bare name, and only https addresses of the API's or the media hosts pass.
#include <QUrl>

#include "app/features/messages/data/attachment_download_manager.h"
#include "app/shared/models/chat_attachment.h"
#include "fuzz/fuzz_target.h"

using casoru::AttachmentDownloadManager;
using casoru::ChatAttachment;

namespace {

void checkFileName(const QString& url, const std::optional<QString>& fileName)
{
    const QString name = AttachmentDownloadManager::fileNameForUrl(url, fileName);
    CASORU_FUZZ_CHECK(name.size() >= 40 && name.size() <= 49);
    CASORU_FUZZ_CHECK(!name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')));
}

void checkSource(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (AttachmentDownloadManager::isAllowedSource(url)) {
        CASORU_FUZZ_CHECK(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0);
        CASORU_FUZZ_CHECK(url.userInfo().isEmpty() && !url.host().isEmpty());
    }
}

}  // namespace

CASORU_FUZZ_TARGET(attachment)
{
    casoru::fuzz::Input in(data, size);
    const QString line = in.lineText();
    checkFileName(line, std::nullopt);
    checkSource(line);

    const auto map = casoru::ChatAttachment::Json::parse(in.all().constData(), in.all().constData() + in.all().size(),
                                                         nullptr, false);
    if (map.is_discarded())
        return 0;
    const std::optional<ChatAttachment> attachment = ChatAttachment::fromMap(map);
    if (!attachment)
        return 0;
    CASORU_FUZZ_CHECK(ChatAttachment::fromMap(attachment->toMap()) == attachment);
    (void)attachment->readableSize();
    checkFileName(attachment->url, attachment->fileName);
    checkSource(attachment->url);
    return 0;
}
