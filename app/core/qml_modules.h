#pragma once
// Where the application's QML modules live. Each layer's module (see
// app/CMakeLists.txt) keeps its files under one resource folder, in a
// sub-folder named after its URI, so a QML type is found from its module and
// its name alone and no caller spells a resource path.

#include <QStringView>
#include <QUrl>

class QQmlEngine;

namespace casoru {

// Lets `engine` resolve `import Casoru.<Module>`.
void addQmlModuleImportPath(QQmlEngine& engine);

// The file of a module's QML type: qmlTypeUrl(u"Casoru.Core", u"NavigatorView").
QUrl qmlTypeUrl(QStringView moduleUri, QStringView typeName);

// True when the module holds a QML file for the type.
bool qmlTypeExists(QStringView moduleUri, QStringView typeName);

}  // namespace casoru
