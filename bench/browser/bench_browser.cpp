// The photo browser with large albums: an album of N photos read from a Photo Database and its
// F3009 thumbnail file into the grid (decoding, scaling, tiles), the resident memory each tile
// costs, and how many tiles one scroll step paints. The fixture is written by code.
//
// Goals on the project's machine: 2,000 photos under 1.0 s, 5,000 under 2.5 s, under 40 KB of
// resident memory per tile, and a scroll step painting no more than the tiles in view.
#include "browser/PhotoBrowser.h"
#include "browser/SunScrollBox.h"
#include "demo/PhotoDatabaseWriter.h"
#include "devicelink/LocalNames.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWidget>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>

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
        browser = std::make_unique<PhotoBrowser>(
            *box, BrowserHost{iPhone, flags, connected, copying, texts, fixture.dataFolder,
                              [this](const QString& s) { status->setText(s); },
                              [](const QStringList&, int) {}, [](const ViewLook&) {},
                              [this] { ++delivered; }, [] {}, [](const QString&) {}});
        window.show();
        QApplication::processEvents();
        // The album list as the Photo Library view shows it: album 0 selected.
        browser->ButtonlibraryClick(QStringLiteral("Buttoncamera"));
        browser->ButtonlibraryClick(QStringLiteral("Buttonlibrary"));
        QApplication::processEvents();
    }

    AlbumFixture fixture;
    TiPhone iPhone;
    CopiedFlags flags;
    bool connected = true;
    bool copying = false;
    LanguageTable texts;
    QWidget window;
    QLabel* status = nullptr;
    TSunScrollBox* box = nullptr;
    std::unique_ptr<PhotoBrowser> browser;
    qint64 delivered = 0;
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

// Loading the album into an empty grid, as after switching views, until the first screen of it
// is painted: the user waits for both, so both are timed. The clearing of the previous grid is
// timed on its own.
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
        const LoadOutcome outcome = s.browser->LoadAlbumPhotos();
        benchmark::DoNotOptimize(outcome.tiles);
        QApplication::processEvents();  // the first screen painted as the window would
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
BENCHMARK(BM_LoadAlbum)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(5);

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
    if (s.box->tileCount() != state.range(0))
        s.browser->LoadAlbumPhotos();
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
