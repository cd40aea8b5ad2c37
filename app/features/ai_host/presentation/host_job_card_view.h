#pragma once
// What a job card of this computer's AI host draws besides its title: the
// tone and icon of a stage, the detail line, and the label of its bar. The
// title belongs to the screen that shows the card, as each says what its
// jobs are in its own words.
//
//   HostJobCard { backend: "ollama"; jobs: st.jobs; titleFor: function (stage) { ... } }
//   HostJobCardView.tone("error")                  // "danger"
//   HostJobCardView.detail("", "1.0 MB of 2.0 MB", false)

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace casoru {

class HostJobCardView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // "danger" for "error", "warning" for "declined" and "manual", "success"
    // for the other ends, "primary" while work goes on.
    Q_INVOKABLE static QString tone(const QString& stage);
    // An icon of assets/icons/ui for the stage.
    Q_INVOKABLE static QString icon(const QString& stage);
    // The record's label; without one its byte counts, else nothing for an
    // ended job and "Working…" for one under way.
    Q_INVOKABLE static QString detail(const QString& label, const QString& bytesLabel, bool terminal);
    // The byte counts, else "Downloading" for a model download and
    // "Installing" for the rest.
    Q_INVOKABLE static QString barLabel(const QString& stage, const QString& bytesLabel);
};

}  // namespace casoru
