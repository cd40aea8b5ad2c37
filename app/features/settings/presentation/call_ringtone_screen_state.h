#pragma once
// The logic of CallRingtoneScreen.qml: the four chimes, the chosen one, and
// a preview of each choice. The choice is stored before it sounds, so a
// computer without a sound device still keeps it; "system" previews as the
// CaSORU chime, which is what rings on this computer.
//
//   CallRingtoneScreenState { id: st }
//   st.choose("calm")          // marks it, stores it, plays the calm motif once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

#include <qcoro/qcorotask.h>

#include "app/services/calls/call_sounds.h"

namespace casoru {

class CallRingtoneScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString selected READ selected NOTIFY changed)
    Q_PROPERTY(QVariantList tones READ tones CONSTANT)
public:
    explicit CallRingtoneScreenState(QObject* parent = nullptr);
    // Releases the player, which silences a preview still sounding.
    ~CallRingtoneScreenState() override;

    bool loading() const { return loading_; }
    QString selected() const { return chimeToneName(selected_); }
    // [{tone, title, description, icon}] in the order the page lists them.
    static QVariantList tones();

    // An unknown name does nothing.
    Q_INVOKABLE void choose(const QString& tone);
    QCoro::Task<> chooseTone(ChimeTone tone);

signals:
    void changed();

private:
    static QCoro::Task<> doLoad(QPointer<CallRingtoneScreenState> self);
    static QCoro::Task<> doChoose(QPointer<CallRingtoneScreenState> self, ChimeTone tone);

    std::unique_ptr<CallChimePlayer> chime_;
    ChimeTone selected_;
    bool loading_ = true;
};

}  // namespace casoru
