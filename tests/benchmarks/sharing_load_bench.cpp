// Times the sharing page's load: (a) how soon the lists show from the cached
// record while every source takes 2 s to answer, against when the load ends;
// (b) the whole load with every source delayed D, against the loopback
// backend (HTTP/1.1: at most six connections to one host, so sixteen
// requests go in three rounds); (c) reading the sixteen answers and
// combining 2,000 devices and 200 people, with the plugs' socket expansion.
// Offscreen; medians are printed, nothing is asserted.
//
//   build/bin/sharing_load_bench [runs]     (default 5)
#include <QCoreApplication>
#include <QElapsedTimer>

#include <qcoro/qcorotask.h>

#include <cstdio>
#include <vector>

#include "app/features/sharing/domain/sharing_load.h"
#include "app/features/sharing/presentation/sharing_screen_state.h"
#include "app/shared/services/app_data_cache.h"
#include "tests/support/page_bench.h"

namespace {

using namespace casoru;
using casoru::testing::FakeResponse;
using casoru::testing::PageBench;
using Json = nlohmann::ordered_json;

// One id serves as the signed-in user of the bench, the owner on the generated rows, the key of
// the cached record and the owner passed to the combine step. They have to agree, or the cached
// record is not found and the rows count as someone else's.
const QString kOwner = QStringLiteral("bench-owner");

// 2,000 entries: 300 plugs of two sockets, 100 each of the other families
// but the cameras (200), and 200 people holding ten devices each.
SharingAnswers largeAnswers()
{
    SharingAnswers a;
    // The enum value is the index into the answers, so the order of the set calls does not matter.
    // A source not set here keeps the slot as SharingAnswers creates it.
    const auto set = [&](SharingSource s, Json data) { a[static_cast<std::size_t>(s)] = std::move(data); };
    // The prefix keeps ids apart between families, and nameKey varies because the sources do not
    // share one name field: rows(100, "t", "temperatureName") gives ids t0 to t99 with the names
    // "t 0" to "t 99".
    const auto rows = [](int n, const char* prefix, const char* nameKey) {
        Json out = Json::array();
        for (int i = 0; i < n; ++i)
            out.push_back(Json{{"id", prefix + std::to_string(i)},
                               {nameKey, std::string(prefix) + " " + std::to_string(i)},
                               {"userId", kOwner.toStdString()}});
        return out;
    };
    Json plugs = Json::array();
    // Plug 0 is p0 with the sockets p0a, named A, and p0b, which has no name, so the 300 plugs
    // bring 600 sockets and half of them take the path for a missing name.
    for (int i = 0; i < 300; ++i)
        plugs.push_back(Json{{"deviceId", "p" + std::to_string(i)},
                             {"deviceName", "Plug " + std::to_string(i)},
                             {"userId", kOwner.toStdString()},
                             {"sockets",
                              Json::array({{{"id", "p" + std::to_string(i) + "a"}, {"name", "A"}},
                                           {{"id", "p" + std::to_string(i) + "b"}}})}});
    set(SharingSource::extensions, Json{{"extensions", plugs}});
    set(SharingSource::temperatures, Json{{"temperatures", rows(100, "t", "temperatureName")}});
    Json cameras = Json::array();
    for (int i = 0; i < 200; ++i)
        cameras.push_back(Json{{"cameraId", "c" + std::to_string(i)}, {"name", "Camera"}, {"type", "Network"}});
    set(SharingSource::cameras, Json{{"cameras", cameras}});
    set(SharingSource::ir, Json{{"value", rows(100, "i", "label")}});
    set(SharingSource::hubs, Json{{"hubs", rows(100, "h", "deviceName")}});
    const std::pair<SharingSource, const char*> families[] = {
        {SharingSource::flameDetectors, "flameDetectors"}, {SharingSource::gasDetectors, "gasDetectors"},
        {SharingSource::smokeDetectors, "smokeDetectors"}, {SharingSource::curtains, "curtains"},
        {SharingSource::garageDoors, "garageDoors"},       {SharingSource::windows, "windows"},
        {SharingSource::doorRails, "doorRails"},           {SharingSource::blinds, "blinds"}};
    // The key names the list in the answer and is also the id prefix, so windows0 and blinds0 stay
    // distinct. Seven families of 75 rows and 100 blinds make 625 rows.
    for (const auto& [source, key] : families)
        set(source, Json{{key, rows(source == SharingSource::blinds ? 100 : 75, key, "name")}});
    Json people = Json::array();
    for (int i = 0; i < 200; ++i) {
        Json ids = Json::array();
        // Each person holds ten plugs in a row, starting seven after the previous person's, so
        // neighbours overlap by three: person 0 has p0 to p9, person 1 p7 to p16. The modulo wraps
        // at the last plug: person 42 has p294 to p299, then p0 to p3. These are plug ids, not
        // socket ids, which gives the socket expansion work to do.
        for (int k = 0; k < 10; ++k)
            ids.push_back("p" + std::to_string((i * 7 + k) % 300));
        people.push_back(Json{{"sharedUserId", "u" + std::to_string(i)}, {"deviceIds", ids}});
    }
    set(SharingSource::myShares, Json{{"value", people}});
    return a;
}

// Called again for each delay with the same paths, so the timings depend on the latest
// registration being the one that answers.
void routeAll(PageBench& bench, int delayMs)
{
    const char* const paths[] = {"/Extension/getByUserId",
                                 "/Temperature/getByUserId",
                                 "/cameras",
                                 "/IR/devices",
                                 "/Hub/getByUserId",
                                 "/Sharing/my-shares",
                                 "/Sharing/owners",
                                 "/Sharing/accessible-device-ids",
                                 "/FlameDetector/getByUserId",
                                 "/GasDetector/getByUserId",
                                 "/SmokeDetector/getByUserId",
                                 "/Curtain/getByUserId",
                                 "/GarageDoor/getByUserId",
                                 "/Window/getByUserId",
                                 "/DoorRail/getByUserId",
                                 "/Blind/getByUserId"};
    for (const char* p : paths) {
        FakeResponse r = FakeResponse::envelope(Json::array({{{"id", "x"}}}));
        r.delayMs = delayMs;
        bench.backend().route("GET", p, r);
    }
    // Answered without a delay, so it is not one of the sixteen delayed sources.
    bench.backend().route("GET", "/connections/list", FakeResponse::envelope(Json{{"data", Json::array()}}));
}

// The condition is tested before the clock, so one that already holds returns true without
// handling an event, and one met during the last pass still counts. processEvents does not wait
// for new events, so this polls without sleeping and notices a change quickly.
template <typename Pred>
bool spinUntil(Pred pred, qint64 limitMs)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    PageBench bench(argc, argv, kOwner);
    const int runs = bench.runs(5);

    // (a) The cached record paints while every source is still on its way.
    {
        routeAll(bench, 2000);
        SharingCacheContent cached;
        // The count of 200 is also the marker by which the loop below tells the cached list from
        // the loaded one.
        for (int i = 0; i < 200; ++i)
            cached.devices.append(DeviceItem::temperatureFromMap(Json{{"id", "t" + std::to_string(i)}}));
        const Json record = sharingCacheRecord(cached);
        std::vector<double> paint, done;
        for (int r = 0; r < runs; ++r) {
            // Written before every run, so that each starts from the 200 cached devices whatever
            // the previous load left behind.
            QCoro::waitFor(AppDataCache::instance().writeJson(SharingScreenState::cacheKey(kOwner), record));
            SharingScreenState s;
            QElapsedTimer t;
            t.start();
            s.reload();
            // The result is not checked: if nothing paints, the sample is simply about the 10 s
            // limit.
            spinUntil([&] { return !s.devices().isEmpty() && !s.loading(); }, 10000);
            paint.push_back(t.nsecsElapsed() / 1e6);
            // Loading is already false once the cached list shows, so waiting for that alone would
            // return at once. The list has to leave its 200 cached entries first; the fresh
            // answers must therefore not add up to 200 devices.
            spinUntil([&] { return s.devices().size() != 200; }, 20000);
            spinUntil([&] { return !s.loading(); }, 20000);
            // Measured from the same start as the paint, so it includes the paint time.
            done.push_back(t.nsecsElapsed() / 1e6);
        }
        std::printf("first paint from the cache, sources delayed 2000 ms: median %.1f ms (load ends after %.0f ms)\n",
                    PageBench::median(paint), PageBench::median(done));
    }

    // (b) The whole load, every source delayed D.
    for (int delay : {0, 100, 300}) {
        // Sixteen requests over six connections go as 6, 6 and 4, so a delay of 100 ms puts the
        // floor near 300 ms and one of 300 ms near 900 ms. The delay of 0 shows the cost without
        // the waits.
        routeAll(bench, delay);
        std::vector<double> times;
        for (int r = 0; r < runs; ++r) {
            // Without a cached record the run measures the sources alone.
            QCoro::waitFor(AppDataCache::instance().remove(SharingScreenState::cacheKey(kOwner)));
            SharingScreenState s;
            QElapsedTimer t;
            t.start();
            QCoro::waitFor(s.loadData());
            times.push_back(t.nsecsElapsed() / 1e6);
        }
        std::printf("whole load, each of 16 sources delayed %d ms: median %.1f ms\n", delay, PageBench::median(times));
    }

    // (c) Reading and combining.
    {
        // Built once outside the timer, so generating the JSON is not part of the samples.
        const SharingAnswers answers = largeAnswers();
        std::vector<double> times;
        qsizetype devices = 0;
        // These passes involve no requests, so four times as many are made: 20 by default.
        for (int r = 0; r < runs * 4; ++r) {
            QElapsedTimer t;
            t.start();
            const SharingSourceData data = readSharingSources(answers);
            const QList<DeviceItem> all = combineSharingDevices(data, kOwner);
            const QList<SharedPerson> people = expandPeopleSockets(data.people, data.extensions);
            // Taken before the results go out of scope, so freeing them is not counted.
            times.push_back(t.nsecsElapsed() / 1e6);
            devices = all.size();
            // The expansion is expected to change the ids a person holds, not the number of
            // people. A different count is printed and the run goes on.
            if (people.size() != 200)
                std::printf("unexpected people: %lld\n", static_cast<long long>(people.size()));
        }
        std::printf("read and combine %lld entries and 200 people: median %.2f ms\n", static_cast<long long>(devices),
                    PageBench::median(times));
    }
    return 0;
}
