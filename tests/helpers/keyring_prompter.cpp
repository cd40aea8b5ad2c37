// Stands in for the person at the keyring's password prompt: the prompter of
// the desktop's keyring library, in its scripted form, on the session bus of
// this program's environment, answering every password prompt with the
// password given on the command line (what a keyring is made with). It
// prints its bus name on the first line, for the keyring daemon to be
// started with, and ends when its standard input closes.
//
//   keyring_prompter <password>
//
// The library is the one the keyring daemon itself uses, loaded at run time
// so that no development files are needed.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>

namespace {

using StartFn = const char* (*)();
using ExpectPasswordFn = void (*)(const char* password, const char* firstProperty, ...);
using StopFn = void (*)();

constexpr int kAnswers = 16;

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: keyring_prompter <password>\n");
        return 2;
    }
    void* gcr = dlopen("libgcr-base-3.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!gcr) {
        std::fprintf(stderr, "keyring_prompter: %s\n", dlerror());
        return 3;
    }
    auto start = reinterpret_cast<StartFn>(dlsym(gcr, "gcr_mock_prompter_start"));
    auto expectPassword = reinterpret_cast<ExpectPasswordFn>(dlsym(gcr, "gcr_mock_prompter_expect_password_ok"));
    auto stop = reinterpret_cast<StopFn>(dlsym(gcr, "gcr_mock_prompter_stop"));
    if (!start || !expectPassword || !stop) {
        std::fprintf(stderr, "keyring_prompter: the prompter library lacks its scripted prompter\n");
        return 3;
    }
    const char* name = start();
    if (!name) {
        std::fprintf(stderr, "keyring_prompter: no session bus\n");
        return 4;
    }
    // Each answer is used once; a keyring made asks once.
    for (int i = 0; i < kAnswers; ++i)
        expectPassword(argv[1], nullptr);
    std::printf("%s\n", name);
    std::fflush(stdout);
    char buffer[64];
    while (read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    stop();
    return 0;
}
