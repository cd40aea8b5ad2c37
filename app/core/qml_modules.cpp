/*
 * Builds the resource locations of QML files from a module URI and a type name; the import path,
 * the type URLs and the existence check all rest on one prefix.
 */
#include "app/core/qml_modules.h"

#include <QFile>
#include <QQmlEngine>
#include <QString>

namespace casoru {
namespace {

const QString& resourcePrefix()
{
    static const QString prefix = QStringLiteral(CASORU_QML_RESOURCE_PREFIX);
    return prefix;
}

QUrl resourceUrl(const QString& path)
{
    QUrl url;
    url.setScheme(QStringLiteral("qrc"));
    url.setPath(path);
    return url;
}

QString typePath(QStringView moduleUri, QStringView typeName)
{
    QString folder = moduleUri.toString();
    // Casoru.Core becomes Casoru/Core, so NavigatorView is looked up as
    // Casoru/Core/NavigatorView.qml under the prefix.
    folder.replace(QLatin1Char('.'), QLatin1Char('/'));
    return resourcePrefix() + QLatin1Char('/') + folder + QLatin1Char('/') + typeName.toString() +
        QStringLiteral(".qml");
}

}  // namespace

void addQmlModuleImportPath(QQmlEngine& engine)
{
    engine.addImportPath(resourceUrl(resourcePrefix()).toString());
}

QUrl qmlTypeUrl(QStringView moduleUri, QStringView typeName)
{
    return resourceUrl(typePath(moduleUri, typeName));
}

bool qmlTypeExists(QStringView moduleUri, QStringView typeName)
{
    // QFile finds resources by a leading colon, not by a qrc URL.
    return QFile::exists(QLatin1Char(':') + typePath(moduleUri, typeName));
}

}  // namespace casoru
