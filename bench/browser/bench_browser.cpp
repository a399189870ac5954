// The photo browser with large albums: an album of N photos read from a Photo Database and its
// F3009 thumbnail file into the grid (decoding and scaling on the browser's worker, tiles placed by
// the window's event loop), the resident memory each tile costs, how many tiles one scroll step
// paints, and how the window lives through a 5,000-photo load (first tile, longest stall, close).
// The fixture is written by code.
//
// Goals on the project's machine: 2,000 photos under 1.0 s, 5,000 under 2.5 s, under 40 KB of
// resident memory per tile, a scroll step painting no more than the tiles in view, and during a
// 5,000-photo load no stall of the window's event loop over 100 ms.
#include "browser/PhotoBrowser.h"
#include "browser/SunScrollBox.h"
#include "demo/PhotoDatabaseWriter.h"
#include "devicelink/LocalNames.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <thread>

namespace lumidrop {
namespace {

constexpr int kPictureBytes = 160 * 120 * 2;

// A data folder holding "Pdbp.ant" with one album of `count` photos and "Pdaq.ant" with their
// 160 x 120 pictures, each a different colour gradient.
class AlbumFixture {
public:
    explicit AlbumFixture(int count) {
        DemoLayout layout;
        DemoAlbum album;
        album.name = QStringLiteral("Bench %1").arg(count);
        album.albumId = 100;
        QByteArray thumbs(qsizetype(count) * kPictureBytes, Qt::Uninitialized);
        for (int i = 0; i < count; ++i) {
            DemoImage image;
            image.id = std::uint32_t(64 + i);
            image.number = i + 1;
            DemoPicture picture;
            picture.formatId = 3009;
            picture.fileName = QStringLiteral(":Thumbs:F3009_1.ithmb");
            picture.devicePath = QStringLiteral("/Photos/Thumbs/F3009_1.ithmb");
            picture.offset = std::uint32_t(i) * kPictureBytes;
            picture.size = kPictureBytes;
            picture.width = 160;
            picture.height = 120;
            image.containers.append(picture);
            layout.images.append(image);
            album.imageIds.append(image.id);

            auto* px = reinterpret_cast<quint16*>(thumbs.data() + qsizetype(i) * kPictureBytes);
            for (int y = 0; y < 120; ++y)
                for (int x = 0; x < 160; ++x)
                    px[y * 160 + x] = quint16(((x * 31 / 160 + i) & 31) << 11 |
                                              ((y * 63 / 120) & 63) << 5 | ((i * 7) & 31));
        }
        layout.albums.append(album);
        dataFolder = dir.path() + QLatin1Char('/');
        write(localnames::kPhotoDatabase, PhotoDatabaseWriter::build(layout));
        write(localnames::kF3009Thumbs, thumbs);
    }

    QTemporaryDir dir;
    QString dataFolder;

private:
    void write(QLatin1StringView name, const QByteArray& bytes) {
        QFile f(dataFolder + name);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            std::fprintf(stderr, "cannot write %s\n", qPrintable(f.fileName()));
    }
};

// A window whose close requests the bench answers itself (it keeps the window).
class ClosingWindow : public QWidget {
public:
    std::function<void()> onClose;

protected:
    void closeEvent(QCloseEvent* event) override {
        if (onClose)
            onClose();
        event->ignore();  // the bench keeps its window
    }
};

// The main window's side: fields, a status label, a shown window with the box.
struct Session {
    explicit Session(int count) : fixture(count) {
        iPhone.setProcessInstalledPath(fixture.dataFolder);
        if (!iPhone.read_photodatabase())
            std::fprintf(stderr, "the bench Photo Database did not parse\n");
        window.resize(836, 570);
        status = new QLabel(&window);
        status->setGeometry(4, 540, 635, 20);
        box = new TSunScrollBox(&window);
        box->setGeometry(4, 58, TSunScrollBox::kDesignedWidth, TSunScrollBox::kDesignedHeight);
        makeBrowser();
        window.show();
        QApplication::processEvents();
        // The album list as the Photo Library view shows it: album 0 selected.
        browser->ButtonlibraryClick(QStringLiteral("Buttoncamera"));
        waitForLoad();
        browser->ButtonlibraryClick(QStringLiteral("Buttonlibrary"));
        waitForLoad();
    }

    // A browser as the window makes it (and makes it again after the bench has destroyed one, as
    // a closing window does).
    void makeBrowser() {
        browser = std::make_unique<PhotoBrowser>(
            *box, BrowserHost{iPhone, flags, connected, copying, texts, fixture.dataFolder});
        QObject::connect(browser.get(), &PhotoBrowser::statusTextChanged, status,
                         [this](const QString& text) {
                             status->setText(text);
                             if (onStatus)
                                 onStatus();
                         });
        QObject::connect(browser.get(), &PhotoBrowser::loadFinished, status,
                         [this](const LoadOutcome& outcome) {
                             if (onFinished)
                                 onFinished(outcome);
                         });
    }

    // Serves the event loop until the running load has ended, as the window does meanwhile.
    void waitForLoad() {
        while (browser->loading()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    AlbumFixture fixture;
    TiPhone iPhone;
    CopiedFlags flags;
    bool connected = true;
    bool copying = false;
    LanguageTable texts;
    ClosingWindow window;
    QLabel* status = nullptr;
    TSunScrollBox* box = nullptr;
    std::unique_ptr<PhotoBrowser> browser;
    std::function<void()> onStatus;
    std::function<void(const LoadOutcome&)> onFinished;
};

// The sessions by album size; their widgets must go before the application object does.
std::map<int, std::unique_ptr<Session>>& sessions() {
    static std::map<int, std::unique_ptr<Session>> all;
    return all;
}

Session& session(int count) {
    auto& s = sessions()[count];
    if (!s)
        s = std::make_unique<Session>(count);
    return *s;
}

qint64 residentBytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return qint64(resident) * sysconf(_SC_PAGESIZE);
}

// Loading the album into an empty grid, as after switching views, until the load has ended with
// the tiles placed and painted as the window's event loop paints them: the user waits for both,
// so both are timed. The clearing of the previous grid is timed on its own.
void BM_LoadAlbum(benchmark::State& state) {
    Session& s = session(int(state.range(0)));
    double clearSeconds = 0;
    qint64 painted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QElapsedTimer clear;
        clear.start();
        s.browser->ClearGrid();
        clearSeconds += clear.nsecsElapsed() / 1e9;
        QApplication::processEvents();
        s.box->resetPaintedTiles();
        state.ResumeTiming();
        s.browser->LoadAlbumPhotos();
        s.waitForLoad();
        QApplication::processEvents();  // the last batch's tiles painted
        painted += s.box->paintedTiles();
    }
    state.counters["tiles"] = s.box->tileCount();
    // Non-zero: the paint happened inside the timed part.
    state.counters["tiles_painted_per_load"] = double(painted) / double(state.iterations());
    state.counters["clear_s"] = clearSeconds / double(state.iterations());
    state.counters["per_tile_us"] =
        benchmark::Counter(double(s.box->tileCount()) * double(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LoadAlbum)
    ->Arg(2000)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

// Resident memory the grid adds per tile: measured around the first load into a trimmed heap.
void BM_ResidentPerTile(benchmark::State& state) {
    Session& s = session(int(state.range(0)));
    double perTile = 0;
    for (auto _ : state) {
        state.PauseTiming();
        s.browser->ClearGrid();
        QApplication::processEvents();
        malloc_trim(0);
        const qint64 before = residentBytes();
        state.ResumeTiming();
        s.browser->LoadAlbumPhotos();
        s.waitForLoad();
        state.PauseTiming();
        QApplication::processEvents();
        perTile = double(residentBytes() - before) / double(s.box->tileCount());
        state.ResumeTiming();
    }
    state.counters["rss_per_tile_KB"] = perTile / 1024.0;
    state.counters["picture_KB"] = double(s.box->tile(0)->picture().sizeInBytes()) / 1024.0;
}
BENCHMARK(BM_ResidentPerTile)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(1);

// One wheel step down the full grid, painted: the tiles painted per step against the tiles in view.
void BM_ScrollOneLine(benchmark::State& state) {
    Session& s = session(int(state.range(0)));
    if (s.box->tileCount() != state.range(0)) {
        s.browser->LoadAlbumPhotos();
        s.waitForLoad();
    }
    s.box->scrollToTop();
    QApplication::processEvents();
    s.box->resetPaintedTiles();
    s.box->viewport()->repaint();
    const qint64 inView = s.box->paintedTiles();
    qint64 painted = 0;
    for (auto _ : state) {
        if (s.box->scrollPosition() >= s.box->verticalScrollBar()->maximum()) {
            state.PauseTiming();
            s.box->scrollToTop();
            QApplication::processEvents();
            state.ResumeTiming();
        }
        s.box->resetPaintedTiles();
        s.box->wheelScroll(-120);
        QApplication::processEvents();
        painted += s.box->paintedTiles();
    }
    state.counters["tiles_in_view"] = double(inView);
    state.counters["tiles_painted_per_step"] = double(painted) / double(state.iterations());
}
BENCHMARK(BM_ScrollOneLine)->Arg(5000)->Unit(benchmark::kMicrosecond);

// A 5,000-photo album load as the window lives it: started from a handler, the event loop's ticks
// timed meanwhile (a 1 ms timer; its longest gap is the longest stall a user would feel) while
// the user scrolls a line every 25 ms, the time until the first tile is painted, and a close
// request made from outside the loop 200 ms into the load (as the desktop's close would arrive),
// timed until the load has stopped and its worker has ended (what the window's end waits for).
struct LoadTimes {
    double firstTileMs = -1;
    double longestStallMs = 0;
    double loadMs = 0;
    double closeHandledMs = -1;  // from the close request to its handler
    double closeToEndMs = -1;    // from the close request to the load's end and its worker's
};

LoadTimes timedAlbumLoad(Session& s, bool closeMidway) {
    using Clock = std::chrono::steady_clock;
    const auto ms = [](Clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count();
    };
    s.browser->ClearGrid();
    QApplication::processEvents();
    s.box->resetPaintedTiles();

    LoadTimes t;
    const Clock::time_point start = Clock::now();
    std::atomic<Clock::time_point::rep> closeRequested{0};
    Clock::time_point lastTick = start;
    Clock::time_point lastScroll = start;
    Clock::time_point loadEnd{};
    bool ended = false;
    bool endedAtLastTick = false;

    const auto checkPainted = [&] {
        if (t.firstTileMs < 0 && s.box->paintedTiles() > 0)
            t.firstTileMs = ms(Clock::now() - start);
    };
    s.onStatus = checkPainted;
    s.onFinished = [&](const LoadOutcome&) {
        loadEnd = Clock::now();
        ended = true;
    };

    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const Clock::time_point now = Clock::now();
        // A gap that began while the load ran counts, the one that ends with the load too.
        if (!endedAtLastTick)
            t.longestStallMs = std::max(t.longestStallMs, ms(now - lastTick));
        lastTick = now;
        endedAtLastTick = ended;
        checkPainted();
        if (!ended && now - lastScroll >= std::chrono::milliseconds(25)) {
            s.box->wheelScroll(-120);  // the user scrolls down a line
            lastScroll = now;
        }
    });
    ticker.start();

    s.window.onClose = [&] {
        const Clock::time_point handled = Clock::now();
        const Clock::time_point requested{Clock::duration(closeRequested.load())};
        t.closeHandledMs = ms(handled - requested);
        // What the closing window does: stop the load, then go, the browser with it (which waits
        // for its worker to put down the photo in hand).
        s.browser->cancelLoad();
        s.browser.reset();
        t.closeToEndMs = ms(Clock::now() - requested);
    };
    std::thread closer;
    if (closeMidway)
        closer = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            closeRequested = Clock::now().time_since_epoch().count();
            QCoreApplication::postEvent(&s.window, new QCloseEvent);
        });

    // The load starts inside a handler, as the album list's click starts it.
    QTimer::singleShot(0, [&] {
        lastTick = Clock::now();
        s.browser->LoadAlbumPhotos();
    });
    while (!endedAtLastTick || (closeMidway && t.closeToEndMs < 0))
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    t.loadMs = ms(loadEnd - start);
    if (closer.joinable())
        closer.join();
    ticker.stop();
    checkPainted();
    if (!s.browser) {
        // The next run needs a browser showing album 0 again.
        s.makeBrowser();
        s.browser->ButtonlibraryClick(QStringLiteral("Buttoncamera"));
        s.waitForLoad();
        s.browser->ButtonlibraryClick(QStringLiteral("Buttonlibrary"));
        s.waitForLoad();
    }
    s.onStatus = nullptr;
    s.onFinished = nullptr;
    return t;
}

void BM_AlbumLoadResponsiveness(benchmark::State& state) {
    Session& s = session(int(state.range(0)));
    const bool closeMidway = state.range(1) != 0;
    LoadTimes worst;
    double first = 0, load = 0, closeHandled = 0, closeToEnd = 0;
    for (auto _ : state) {
        const LoadTimes t = timedAlbumLoad(s, closeMidway);
        worst.longestStallMs = std::max(worst.longestStallMs, t.longestStallMs);
        first += t.firstTileMs;
        load += t.loadMs;
        closeHandled += t.closeHandledMs;
        closeToEnd += t.closeToEndMs;
    }
    const double n = double(state.iterations());
    state.counters["first_tile_ms"] = first / n;
    state.counters["longest_stall_ms"] = worst.longestStallMs;
    state.counters["load_ms"] = load / n;
    state.counters["tiles"] = s.box->tileCount();
    if (closeMidway) {
        state.counters["close_handled_ms"] = closeHandled / n;
        state.counters["close_to_end_ms"] = closeToEnd / n;
    }
}
BENCHMARK(BM_AlbumLoadResponsiveness)
    ->Args({5000, 0})
    ->Args({5000, 1})
    ->ArgNames({"photos", "close"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
}  // namespace lumidrop

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    lumidrop::sessions().clear();
    return 0;
}
