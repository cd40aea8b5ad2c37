// Times how a program comes up on an X server, paired run by run against a
// baseline program: when its first top-level window maps, when that window is
// first drawn, and when it shows what it shows once settled (a reference
// picture, or no drawing for a while), with its memory at that moment. With
// a reference, it also counts the frames drawn in the --after-ms (2 s) after
// the reference first shows: a page at rest draws none, and "settled" is its
// last frame.
// Runs alternate between the two programs so that a busy machine slows both
// alike; "cold" runs get an empty home folder each, "warm" ones share one that
// a first, unmeasured run of each program filled.
//
//   startup_bench --runs 5 --baseline bin/minimal_quick [--reference login.ppm] -- bin/casoru
//   startup_bench --capture-reference login.ppm -- bin/casoru
//   startup_bench --home-from signed-in/ --capture-reference home.ppm -- bin/casoru
//   startup_bench --home-from signed-in/ --reference home.ppm --baseline bin/minimal_quick -- bin/casoru
//
// --home-from seeds every home the program gets with a copy of a folder (a
// home in which it was signed in once), so it opens on the signed-in home
// page; the baseline's homes stay empty.
//
// X11 only (Xlib and the Damage extension); run it under Xvfb with a screen
// larger than the windows and a white root (-wr): a window that has not drawn
// yet shows the root through it, so only a frame really drawn black reads as
// black, e.g. xvfb-run -s "-screen 0 1920x1080x24 -wr".
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

struct Image {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;  // width * height * 3
};

struct Options {
    int runs = 5;
    std::vector<std::string> baseline;
    std::vector<std::string> program;
    std::string referenceFile;
    std::string captureFile;
    std::string homes = "both";  // cold, warm or both
    std::string homeFrom;        // the program's homes start as copies of it
    int quietMs = 700;
    int afterMs = 2000;
    int timeoutMs = 30000;
    double tolerance = 0.005;  // share of pixels that may differ (a caret blinks)
    bool explain = false;      // print where each frame after the final picture changed
    std::string explainDir;    // and keep those frames there as PPM files
};

void explainChange(double afterMs, const Image& before, const Image& now);

struct Run {
    bool ok = false;
    double mappedMs = 0;
    double drawnMs = 0;
    double settledMs = 0;
    // With a reference: when the window first shows it, and the frames it
    // still draws in the afterMs that follow (a page at rest draws none).
    double finalMs = 0;
    int framesAfterFinal = 0;
    long rssKb = 0;
    long anonKb = 0;
    bool firstFrameBlack = false;
};

double msSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

long statusKb(pid_t pid, const char* key)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(in, line)) {
        if (line.rfind(prefix, 0) == 0)
            return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
    }
    return 0;
}

std::optional<pid_t> windowPid(Display* dpy, Window w)
{
    static const Atom pidAtom = XInternAtom(dpy, "_NET_WM_PID", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) !=
            Success ||
        !data)
        return std::nullopt;
    std::optional<pid_t> pid;
    if (format == 32 && count == 1)
        pid = pid_t(*reinterpret_cast<unsigned long*>(data));
    XFree(data);
    return pid;
}

// A window that maps before its size is final, or lies partly off the
// screen, cannot be read; the next poll tries again.
int ignoreXErrors(Display*, XErrorEvent*)
{
    return 0;
}

std::optional<Image> grab(Display* dpy, Window w)
{
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy, w, &a) || a.map_state != IsViewable)
        return std::nullopt;
    XImage* x = XGetImage(dpy, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (!x)
        return std::nullopt;
    Image img;
    img.width = a.width;
    img.height = a.height;
    img.rgb.resize(size_t(a.width) * size_t(a.height) * 3);
    // The bench shares its CPUs with the program it times: the common
    // 32-bit layout is read straight from the buffer, not pixel by pixel
    // through Xlib, so that a picture costs about a millisecond.
    const bool direct = x->bits_per_pixel == 32 && x->red_mask == 0xff0000 && x->green_mask == 0xff00 &&
        x->blue_mask == 0xff && x->byte_order == LSBFirst;
    for (int y = 0; y < a.height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(x->data + size_t(y) * size_t(x->bytes_per_line));
        for (int xx = 0; xx < a.width; ++xx) {
            const unsigned long p = direct ? row[xx] : XGetPixel(x, xx, y);
            unsigned char* o = &img.rgb[(size_t(y) * size_t(a.width) + size_t(xx)) * 3];
            o[0] = (p >> 16) & 0xff;
            o[1] = (p >> 8) & 0xff;
            o[2] = p & 0xff;
        }
    }
    XDestroyImage(x);
    return img;
}

bool flatBlack(const Image& img)
{
    return std::all_of(img.rgb.begin(), img.rgb.end(), [](unsigned char c) { return c < 8; });
}

bool matches(const Image& a, const Image& b, double tolerance)
{
    if (a.width != b.width || a.height != b.height)
        return false;
    size_t differing = 0;
    const size_t pixels = size_t(a.width) * size_t(a.height);
    for (size_t i = 0; i < pixels; ++i) {
        for (int c = 0; c < 3; ++c) {
            if (std::abs(int(a.rgb[i * 3 + c]) - int(b.rgb[i * 3 + c])) > 16) {
                ++differing;
                break;
            }
        }
    }
    return double(differing) <= tolerance * double(pixels);
}

bool writePpm(const std::string& path, const Image& img)
{
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << img.width << ' ' << img.height << "\n255\n";
    out.write(reinterpret_cast<const char*>(img.rgb.data()), std::streamsize(img.rgb.size()));
    return bool(out);
}

std::optional<Image> readPpm(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    Image img;
    int maxValue = 0;
    if (!(in >> magic >> img.width >> img.height >> maxValue) || magic != "P6" || maxValue != 255 || img.width <= 0 ||
        img.height <= 0 || img.width > 16384 || img.height > 16384)
        return std::nullopt;
    in.get();
    img.rgb.resize(size_t(img.width) * size_t(img.height) * 3);
    if (!in.read(reinterpret_cast<char*>(img.rgb.data()), std::streamsize(img.rgb.size())))
        return std::nullopt;
    return img;
}

pid_t launch(const std::vector<std::string>& cmd, const std::optional<fs::path>& home)
{
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    if (home) {
        setenv("HOME", home->c_str(), 1);
        for (const auto& [var, sub] : std::map<std::string, std::string>{{"XDG_CONFIG_HOME", ".config"},
                                                                         {"XDG_DATA_HOME", ".local/share"},
                                                                         {"XDG_CACHE_HOME", ".cache"},
                                                                         {"XDG_STATE_HOME", ".local/state"}}) {
            fs::create_directories(*home / sub);
            setenv(var.c_str(), (*home / sub).c_str(), 1);
        }
    }
    std::vector<char*> argv;
    for (const std::string& a : cmd)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    std::perror(argv[0]);
    _exit(127);
}

void stop(pid_t pid)
{
    kill(pid, SIGTERM);
    for (int i = 0; i < 300; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// A program's home: empty, or a fresh copy of the seed folder.
fs::path seeded(const fs::path& home, const std::string& from)
{
    if (!from.empty() && !fs::exists(home)) {
        fs::create_directories(home.parent_path());
        fs::copy(from, home, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }
    return home;
}

class Bench {
public:
    explicit Bench(Display* dpy) : dpy_(dpy), root_(DefaultRootWindow(dpy))
    {
        int error = 0;
        if (!XDamageQueryExtension(dpy_, &damageEvent_, &error)) {
            std::fprintf(stderr, "startup_bench: the X server has no Damage extension\n");
            std::exit(2);
        }
        XSetErrorHandler(ignoreXErrors);
        XSelectInput(dpy_, root_, SubstructureNotifyMask);
    }

    // One launch, measured until settled (matching `reference`, or no
    // drawing for quietMs) or the time-out; `last` gets the settled picture.
    Run measure(const std::vector<std::string>& cmd, const std::optional<fs::path>& home, const Image* reference,
                const Options& o, Image* last = nullptr)
    {
        Run run;
        drain();
        const Clock::time_point t0 = Clock::now();
        const pid_t pid = launch(cmd, home);
        Window target = None;
        Damage damage = None;
        std::optional<Image> undrawn;
        bool drawn = false;
        bool dirty = false;
        double lastDrawMs = 0;
        std::optional<Image> shown;  // the last picture grabbed, for --explain
        while (msSince(t0) < o.timeoutMs) {
            pollfd pfd{ConnectionNumber(dpy_), POLLIN, 0};
            if (!XPending(dpy_))
                poll(&pfd, 1, 16);
            while (XPending(dpy_)) {
                XEvent ev;
                XNextEvent(dpy_, &ev);
                if (ev.type == MapNotify && target == None && ev.xmap.event == root_ &&
                    windowPid(dpy_, ev.xmap.window) == pid) {
                    target = ev.xmap.window;
                    run.mappedMs = msSince(t0);
                    damage = XDamageCreate(dpy_, target, XDamageReportNonEmpty);
                    // What the window shows before it draws: the root
                    // through it, or the background the server paints.
                    undrawn = grab(dpy_, target);
                } else if (ev.type == damageEvent_ + XDamageNotify && damage != None) {
                    XDamageSubtract(dpy_, damage, None, None);
                    const double now = msSince(t0);
                    if (!drawn) {
                        // Mapping alone reports damage; the first frame is
                        // the first picture that differs from the undrawn
                        // window, or one the server painted black.
                        const auto img = grab(dpy_, target);
                        if (!img)
                            continue;
                        if (undrawn && matches(*img, *undrawn, 0) && !flatBlack(*img))
                            continue;
                        drawn = true;
                        run.drawnMs = now;
                        run.firstFrameBlack = flatBlack(*img);
                    }
                    lastDrawMs = now;
                    dirty = true;
                }
            }
            if (!drawn)
                continue;
            if (reference && run.finalMs > 0) {
                // Shown: count what is still drawn after it; settled is the
                // last frame drawn, the final picture itself when none is.
                if (dirty) {
                    dirty = false;
                    ++run.framesAfterFinal;
                    if (o.explain) {
                        if (auto img = grab(dpy_, target)) {
                            const double after = msSince(t0) - run.finalMs;
                            if (shown)
                                explainChange(after, *shown, *img);
                            if (!o.explainDir.empty())
                                writePpm(o.explainDir + "/after-" + std::to_string(int(after)) + ".ppm", *img);
                            shown = std::move(img);
                        }
                    }
                }
                if (msSince(t0) - run.finalMs >= o.afterMs) {
                    run.settledMs = std::max(run.finalMs, lastDrawMs);
                    run.ok = true;
                    break;
                }
            } else if (reference) {
                if (!dirty)
                    continue;
                dirty = false;
                const auto img = grab(dpy_, target);
                if (img && matches(*img, *reference, o.tolerance)) {
                    run.finalMs = msSince(t0);
                    lastDrawMs = run.finalMs;
                    shown = img;
                    if (o.explain && !o.explainDir.empty())
                        writePpm(o.explainDir + "/final.ppm", *img);
                }
            } else if (msSince(t0) - lastDrawMs >= o.quietMs) {
                run.settledMs = lastDrawMs;
                run.ok = true;
                if (last) {
                    if (const auto img = grab(dpy_, target))
                        *last = *img;
                }
                break;
            }
        }
        run.rssKb = statusKb(pid, "VmRSS");
        run.anonKb = statusKb(pid, "RssAnon");
        if (damage != None)
            XDamageDestroy(dpy_, damage);
        XSync(dpy_, False);
        stop(pid);
        return run;
    }

private:
    void drain()
    {
        XSync(dpy_, False);
        while (XPending(dpy_)) {
            XEvent ev;
            XNextEvent(dpy_, &ev);
        }
    }

    Display* dpy_;
    Window root_;
    int damageEvent_ = 0;
};

struct Stat {
    double min = 0;
    double median = 0;
};

Stat stat(std::vector<double> v)
{
    if (v.empty())
        return {};
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return {v.front(), n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2};
}

void report(const char* title, const std::vector<Run>& base, const std::vector<Run>& app)
{
    std::printf("\n%s: %zu pairs\n", title, app.size());
    std::printf("  %-22s %20s %20s %20s\n", "", "baseline min/median", "program min/median", "ratio min/median");
    auto row = [&](const char* name, auto field, const char* unit) {
        std::vector<double> b, a, r;
        for (size_t i = 0; i < app.size(); ++i) {
            b.push_back(field(base[i]));
            a.push_back(field(app[i]));
            if (field(base[i]) > 0)
                r.push_back(field(app[i]) / field(base[i]));
        }
        const Stat sb = stat(b), sa = stat(a), sr = stat(r);
        std::printf("  %-22s %8.0f/%-8.0f%-3s %8.0f/%-8.0f%-3s %8.2f/%-8.2f\n", name, sb.min, sb.median, unit, sa.min,
                    sa.median, unit, sr.min, sr.median);
    };
    row(
        "window mapped", [](const Run& r) { return r.mappedMs; }, "ms");
    row(
        "first frame", [](const Run& r) { return r.drawnMs; }, "ms");
    row(
        "final picture", [](const Run& r) { return r.finalMs; }, "ms");
    row(
        "settled", [](const Run& r) { return r.settledMs; }, "ms");
    row(
        "frames after final", [](const Run& r) { return double(r.framesAfterFinal); }, "");
    row(
        "resident memory", [](const Run& r) { return double(r.rssKb); }, "kB");
    row(
        "anonymous memory", [](const Run& r) { return double(r.anonKb); }, "kB");
    // The figure the start-up is judged by: the program settled against the
    // baseline's first frame, pair by pair.
    std::vector<double> settledRatio;
    int black = 0, baseBlack = 0;
    for (size_t i = 0; i < app.size(); ++i) {
        if (base[i].drawnMs > 0)
            settledRatio.push_back(app[i].settledMs / base[i].drawnMs);
        black += app[i].firstFrameBlack;
        baseBlack += base[i].firstFrameBlack;
    }
    const Stat s = stat(settledRatio);
    std::printf("  settled / baseline's first frame: min %.2f, median %.2f\n", s.min, s.median);
    std::printf("  first frame flat black: program %d of %zu, baseline %d of %zu\n", black, app.size(), baseBlack,
                base.size());
}

// Where a frame drawn after the final picture differs from the one before
// it: the box around every changed pixel (nothing when the frame drew the
// same picture again).
void explainChange(double afterMs, const Image& before, const Image& now)
{
    if (before.width != now.width || before.height != now.height) {
        std::fprintf(stderr, "  +%.0f ms: the window changed size\n", afterMs);
        return;
    }
    int x0 = now.width, y0 = now.height, x1 = -1, y1 = -1;
    for (int y = 0; y < now.height; ++y) {
        for (int x = 0; x < now.width; ++x) {
            const size_t i = (size_t(y) * now.width + x) * 3;
            if (std::memcmp(&before.rgb[i], &now.rgb[i], 3) != 0) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
        }
    }
    if (x1 < 0)
        std::fprintf(stderr, "  +%.0f ms: drawn, nothing changed\n", afterMs);
    else
        std::fprintf(stderr, "  +%.0f ms: changed %d,%d %dx%d\n", afterMs, x0, y0, x1 - x0 + 1, y1 - y0 + 1);
}

[[noreturn]] void usage()
{
    std::fprintf(
        stderr,
        "usage: startup_bench [--runs N] [--homes cold|warm|both] [--quiet-ms MS] [--after-ms MS] [--timeout-ms MS]\n"
        "                     [--tolerance SHARE] [--home-from DIR] [--explain] [--explain-dir DIR]\n"
        "                     --baseline PROGRAM [--reference FILE.ppm]\n"
        "                     -- PROGRAM [ARGS]\n"
        "       startup_bench [--home-from DIR] --capture-reference FILE.ppm -- PROGRAM [ARGS]\n");
    std::exit(2);
}

Options parse(int argc, char** argv)
{
    Options o;
    int i = 1;
    auto value = [&]() -> std::string {
        if (i + 1 >= argc)
            usage();
        return argv[++i];
    };
    for (; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--") {
            for (++i; i < argc; ++i)
                o.program.push_back(argv[i]);
            break;
        }
        if (a == "--runs")
            o.runs = std::max(1, std::atoi(value().c_str()));
        else if (a == "--baseline")
            o.baseline = {value()};
        else if (a == "--reference")
            o.referenceFile = value();
        else if (a == "--capture-reference")
            o.captureFile = value();
        else if (a == "--homes")
            o.homes = value();
        else if (a == "--home-from")
            o.homeFrom = value();
        else if (a == "--quiet-ms")
            o.quietMs = std::max(50, std::atoi(value().c_str()));
        else if (a == "--after-ms")
            o.afterMs = std::max(0, std::atoi(value().c_str()));
        else if (a == "--timeout-ms")
            o.timeoutMs = std::max(1000, std::atoi(value().c_str()));
        else if (a == "--tolerance")
            o.tolerance = std::atof(value().c_str());
        else if (a == "--explain")
            o.explain = true;
        else if (a == "--explain-dir") {
            o.explain = true;
            o.explainDir = value();
        } else
            usage();
    }
    if (o.program.empty() || (o.captureFile.empty() && o.baseline.empty()) ||
        (o.homes != "cold" && o.homes != "warm" && o.homes != "both"))
        usage();
    if (!o.homeFrom.empty() && !fs::is_directory(o.homeFrom)) {
        std::fprintf(stderr, "startup_bench: %s is no folder\n", o.homeFrom.c_str());
        std::exit(2);
    }
    return o;
}

}  // namespace

int main(int argc, char** argv)
{
    const Options o = parse(argc, argv);
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "startup_bench: no X display (set DISPLAY, e.g. under xvfb-run)\n");
        return 2;
    }
    Bench bench(dpy);
    char pattern[] = "/tmp/startup-bench-XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 2;
    }
    const fs::path scratch = pattern;

    if (!o.captureFile.empty()) {
        Options capture = o;
        capture.quietMs = std::max(o.quietMs, 1500);
        Image img;
        // A warm home: the picture is what a returning user sees settled.
        const fs::path home = seeded(scratch / "warm", o.homeFrom);
        bench.measure(o.program, home, nullptr, capture);
        const Run r = bench.measure(o.program, home, nullptr, capture, &img);
        fs::remove_all(scratch);
        if (!r.ok || img.rgb.empty() || !writePpm(o.captureFile, img)) {
            std::fprintf(stderr, "startup_bench: the program did not settle within %d ms\n", o.timeoutMs);
            return 1;
        }
        std::printf("captured %dx%d after %.0f ms into %s\n", img.width, img.height, r.settledMs,
                    o.captureFile.c_str());
        return 0;
    }

    std::optional<Image> reference;
    if (!o.referenceFile.empty()) {
        reference = readPpm(o.referenceFile);
        if (!reference) {
            std::fprintf(stderr, "startup_bench: %s is not a binary PPM picture\n", o.referenceFile.c_str());
            return 2;
        }
    }
    int failures = 0;
    auto series = [&](bool cold) {
        std::vector<Run> base, app;
        // With a seed the two programs cannot share one home.
        const fs::path warmBase = scratch / (o.homeFrom.empty() ? "warm" : "warm-baseline");
        const fs::path warmProgram = o.homeFrom.empty() ? warmBase : seeded(scratch / "warm-program", o.homeFrom);
        if (!cold) {
            bench.measure(o.baseline, warmBase, nullptr, o);
            bench.measure(o.program, warmProgram, nullptr, o);
        }
        for (int i = 0; i < o.runs; ++i) {
            const fs::path home = scratch / ("cold-" + std::to_string(i));
            base.push_back(bench.measure(o.baseline, cold ? home / "baseline" : warmBase, nullptr, o));
            app.push_back(bench.measure(o.program, cold ? seeded(home / "program", o.homeFrom) : warmProgram,
                                        reference ? &*reference : nullptr, o));
            failures += !base.back().ok + !app.back().ok;
            if (cold)
                fs::remove_all(home);
        }
        report(cold ? "cold (empty home each run)" : "warm (one home, filled first)", base, app);
    };
    if (o.homes != "cold")
        series(false);
    if (o.homes != "warm")
        series(true);
    fs::remove_all(scratch);
    XCloseDisplay(dpy);
    if (failures)
        std::printf("\n%d run(s) did not settle within %d ms\n", failures, o.timeoutMs);
    return failures ? 1 : 0;
}
