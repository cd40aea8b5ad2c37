/*
 * Appends the given text directly to folders fixed at compile time, so a relative path needs its
 * own leading slash.
 */
#include "tests/support/test_paths.h"

namespace casoru::testing {

QString sourcePath(const char* relative)
{
    return QStringLiteral(CASORU_TEST_SOURCE_DIR) + QString::fromUtf8(relative);
}

QString buildPath(const char* relative)
{
    return QStringLiteral(CASORU_TEST_BINARY_DIR) + QString::fromUtf8(relative);
}

QString binPath(const char* relative)
{
    return QStringLiteral(CASORU_TEST_BINARY_DIR "/bin") + QString::fromUtf8(relative);
}

}  // namespace casoru::testing
