#pragma once
// This computer's video inputs in the order the system gives them. The
// cameras service turns them into camera records; the media layer that owns
// capture later provides its own lister through the application's root, and
// tests provide one with fixed devices.
//
//   const QList<VideoInput> inputs = ServiceRegistry::current().get<LocalWebcamLister>().videoInputs();

#include <QList>
#include <QString>

namespace casoru {

struct VideoInput {
    QString id;     // the capture device id
    QString label;  // as the system reports it; may be empty
};

class LocalWebcamLister {
public:
    virtual ~LocalWebcamLister() = default;
    // Throws when the system cannot be asked.
    virtual QList<VideoInput> videoInputs() = 0;
};

// Qt Multimedia's list of video inputs.
class QtLocalWebcamLister : public LocalWebcamLister {
public:
    QList<VideoInput> videoInputs() override;
};

}  // namespace casoru
