#pragma once
// The analytics invitation's one decision: it shows until the user closes
// it or follows "Learn more", once per computer ("analytics_notice_shown",
// whoever is signed in). It does not look at the analytics flag itself, so
// it shows until dismissed even when analytics is already on.

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace casoru {

class AnalyticsFirstRunNoticeState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool showing READ showing NOTIFY showingChanged)
public:
    static constexpr const char* kShownKey = "analytics_notice_shown";

    explicit AnalyticsFirstRunNoticeState(QObject* parent = nullptr);

    bool showing() const { return showing_; }

    // Reads whether the notice was dismissed before; a store that cannot be
    // read keeps it hidden.
    Q_INVOKABLE void load();
    // Hides at once, then remembers it for this computer.
    Q_INVOKABLE void dismiss();
    // Dismisses, then asks the host to open the privacy page.
    Q_INVOKABLE void learnMore();

signals:
    void showingChanged();
    void privacyPageRequested();

private:
    void setShowing(bool showing);
    static void remember();

    bool showing_ = false;
};

}  // namespace casoru
