#pragma once
// A yes/no choice the user makes for this computer (not per account), kept
// in the preferences store under a key without a user id. It is read at most
// once per run: after the first load or the first change the value in memory
// is the answer, so a value changed behind the application's back counts
// only from the next start. A store that cannot be read reads as no; a write
// that fails is ignored and the choice still holds until the application
// ends. Listeners follow `enabled` (the notifier).

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

namespace casoru {

class StoredConsentFlag : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled NOTIFY enabledChanged)
public:
    bool enabled() const { return enabled_; }
    // Loaded from the store, or set, during this run.
    bool isLoaded() const { return loaded_; }
    QString preferenceKey() const { return key_; }

    // The flag: read from the store the first time, from memory after that.
    QCoro::Task<bool> ensureLoaded();

    // Forgets what this run knew (a test standing for a new start).
    void resetForTest();

signals:
    void enabledChanged();

protected:
    StoredConsentFlag(const char* key, QObject* parent);
    // Stores the value (a failure is ignored), marks the flag loaded and
    // tells listeners when it changed.
    void store(bool value);

private:
    void publish(bool value);

    QString key_;
    bool enabled_ = false;
    bool loaded_ = false;
};

}  // namespace casoru
