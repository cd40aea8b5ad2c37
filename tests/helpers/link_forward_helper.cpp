// Stands in for a second launch of the application: claims the link socket
// like start-up does and reports the outcome through its exit code
// (0 = handed over, 3 = would have become the running instance, 4 = another
// instance holds the profile without answering).
#include <QCoreApplication>
#include <QStringList>

#include "app/app_services.h"
#include "app/platform/deep_link_source.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    casoru::AppServices services;
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() < 2 || args.first() != QLatin1String("--socket"))
        return 2;
    const QString socket = args.at(1);
    args = args.mid(2);
    casoru::LocalDeepLinkSource source(socket);
    switch (source.claim(args)) {
    case casoru::LocalDeepLinkSource::Role::Forwarded: return 0;
    case casoru::LocalDeepLinkSource::Role::Primary: return 3;
    case casoru::LocalDeepLinkSource::Role::Unanswered: return 4;
    }
    return 2;
}
