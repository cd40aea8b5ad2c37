#pragma once
// The two files the demo account has sent in its demo conversation: a photo
// of a living room and a one-page PDF. Drawn here, so the server needs no
// files of its own; served under "/DirectMessage/attachment/demo-photo" and
// "/DirectMessage/attachment/demo-plan" (attachment_routes.cpp).

#include <QByteArray>
#include <QSize>

namespace casoru::devserver {

struct DemoAttachment {
    QByteArray bytes;
    QByteArray contentType;
    QSize size;  // pictures only
};

const DemoAttachment& demoPhoto();
const DemoAttachment& demoPlan();

}  // namespace casoru::devserver
