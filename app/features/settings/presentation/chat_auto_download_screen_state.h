#pragma once
// The logic of ChatAutoDownloadScreen.qml: per media family "On" (fetch
// without a tap, on any network) or "Off (manual)". The rules themselves
// live in ChatAutoDownloadSettings; this only reads and changes them.
//
//   ChatAutoDownloadScreenState { id: st }
//   st.isOn("photos"); st.choose("videos", true)   // stores "always"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "app/features/messages/data/chat_auto_download_settings.h"

namespace casoru {

class ChatAutoDownloadScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    // Bumped on every change, so bindings on isOn() follow.
    Q_PROPERTY(int revision READ revision NOTIFY changed)
public:
    explicit ChatAutoDownloadScreenState(QObject* parent = nullptr);

    bool loading() const { return loading_; }
    int revision() const { return revision_; }
    // Every rule but "never" counts as on (photos' default Wi-Fi rule too).
    Q_INVOKABLE bool isOn(const QString& kind) const;
    // An unknown kind does nothing.
    Q_INVOKABLE void choose(const QString& kind, bool on);

    static std::optional<AutoDownloadMedia> mediaFromName(const QString& kind);

signals:
    void changed();

private:
    ChatAutoDownloadSettings& rules_;
    bool loading_ = true;
    int revision_ = 0;
};

}  // namespace casoru
