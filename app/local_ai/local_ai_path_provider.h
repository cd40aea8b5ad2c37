#pragma once
// Where the local AI keeps its model files. Once the local AI initialisation
// has installed the provider, the model files' folder is the application's
// cache folder (the documents folder when no cache folder is known), so
// multi-gigabyte files stay out of the user's documents. Only the local AI
// follows it: every other folder of the application, the documents folder
// included, stays where AppPaths puts it.
//
//   LocalAiPathProvider::install();                    // the initialisation does this
//   const QString dir = LocalAiPathProvider::modelFilesDir();
//   std::optional<QString> docs = LocalAiPathProvider::realDocumentsPath();   // files from before

#include <QString>

#include <optional>

namespace casoru {

class LocalAiPathProvider {
public:
    // Once per run; later calls do nothing.
    static void install();
    static bool isInstalled();

    // The folder of the model files: the cache folder once installed, else
    // (and when no cache folder is known) the documents folder.
    static QString modelFilesDir();
    // The user's regular documents folder, where older versions kept model
    // files; none when it is not known.
    static std::optional<QString> realDocumentsPath();
};

}  // namespace casoru
