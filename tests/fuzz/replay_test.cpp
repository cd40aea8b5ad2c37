// Every stored fuzz input (each target's corpus and the crash inputs kept
// after a fix) through the target's entry function, in the suite's own build:
// an input that once crashed a reader, leaked or broke a promise of its
// answer fails here when it does again.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>

#include <cstdint>
#include <cstdio>

#include "fuzz/fuzz_target_list.h"

#define CASORU_FUZZ_DECLARE(name) extern "C" int casoruFuzz_##name(const uint8_t* data, size_t size);
CASORU_FUZZ_EACH(CASORU_FUZZ_DECLARE)
#undef CASORU_FUZZ_DECLARE

namespace {

struct Target {
    const char* name;
    int (*entry)(const uint8_t*, size_t);
};

const std::vector<Target>& targets()
{
#define CASORU_FUZZ_ROW(name) Target{#name, &casoruFuzz_##name},
    static const std::vector<Target> all = { CASORU_FUZZ_EACH(CASORU_FUZZ_ROW) };
#undef CASORU_FUZZ_ROW
    return all;
}

QDir fuzzDir(const char* part)
{
    return QDir(QStringLiteral(CASORU_FUZZ_DIR "/") + QLatin1String(part));
}

QStringList inputsOf(const QDir& dir)
{
    QStringList files;
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name))
        files << dir.filePath(name);
    return files;
}

int replay(const Target& target, const QStringList& files)
{
    int count = 0;
    for (const QString& path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << "cannot read " << path.toStdString();
            continue;
        }
        const QByteArray bytes = file.readAll();
        // Seen only when the input crashes the program: which one it was.
        std::fprintf(stderr, "replaying %s\n", qPrintable(path));
        target.entry(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
        ++count;
    }
    return count;
}

class FuzzReplay : public ::testing::TestWithParam<Target> {};

TEST_P(FuzzReplay, EveryCorpusEntryAndCrashInputReadsSafely)
{
    const Target& target = GetParam();
    const QStringList corpus = inputsOf(fuzzDir("corpus").filePath(QLatin1String(target.name)));
    // A target starts from real samples; without any it fuzzes blind.
    EXPECT_FALSE(corpus.isEmpty()) << "no seed corpus in fuzz/corpus/" << target.name;
    replay(target, corpus);
    replay(target, inputsOf(fuzzDir("crashes").filePath(QLatin1String(target.name))));
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, ::testing::ValuesIn(targets()),
                         [](const ::testing::TestParamInfo<Target>& info) { return std::string(info.param.name); });

TEST(FuzzReplayFolders, EveryStoredInputBelongsToATarget)
{
    QSet<QString> names;
    for (const Target& t : targets())
        names.insert(QLatin1String(t.name));
    for (const char* part : {"corpus", "crashes"}) {
        for (const QString& folder : fuzzDir(part).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            EXPECT_TRUE(names.contains(folder))
                << "fuzz/" << part << "/" << folder.toStdString() << " has no target in fuzz/targets/";
    }
}

}  // namespace
