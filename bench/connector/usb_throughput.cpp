// Whole-file copy (command 6) of a 200 MB file through the real connector's usb source and the
// simulated phone, against a minimal copy doing the same work: the same file read straight from
// the simulator's AFC service (one usbmuxd connection, back-to-back 1 MiB reads) and written as our
// writer writes it, its digest (XXH3-128) taken on the way, the file flushed (fsync), then its
// folder, then the file read back and compared. The two run in turns (each first in turn) and
// the ratio (minimal copy's time / connector's time) is taken per pair: its median, minimum and
// maximum are printed per link rate. The same reads with nothing written show the link alone.
// Each copy is checked afterwards (size and content).
#include "BenchFiles.h"
#include "ConnectorProcess.h"
#include "DeviceFixture.h"
#include "platform/ContentDigest.h"

#include <QElapsedTimer>

#include <benchmark/benchmark.h>
#include <libimobiledevice/libimobiledevice.h>
#include <libimobiledevice/lockdown.h>
#include <usbmuxd.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

using namespace lumidrop;
using namespace lumidrop::test;

namespace {

constexpr qsizetype kFileBytes = 200 << 20;
constexpr char kDevicePath[] = "DCIM/100APPLE/IMG_0001.MOV";

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "usb_throughput: %s\n", what);
    std::exit(1);
}

struct Setup {
    ConnectorHarness app;
    QByteArray content = patternBytes(kFileBytes, 1);
    QString outFolder;
    QByteArray socketAddress;

    void setRate(int mibPerSecond) {
        if (!app.phone->command(QString("rate %1").arg(mibPerSecond)))
            fail("the simulated phone took no rate");
    }

    Setup() {
        outFolder = app.work.path() + "/out";
        QDir().mkpath(outFolder);
        writeFile(app.deviceFolder + "/" + kDevicePath, content);
        if (!app.usePhone().isReady())
            fail("the simulated phone did not start");
        socketAddress = app.environment.value("USBMUXD_SOCKET_ADDRESS").toUtf8();
        app.start();
        if (!app.waitUntil([&] { return !app.lastFileList().isEmpty(); }))
            fail("the connector did not report the device");
    }
    static Setup& get() {
        static Setup setup;
        return setup;
    }
};

// The AFC service's own socket, as libimobiledevice would reach it: lockdown starts the service,
// usbmuxd connects to its port.
int openAfcSocket() {
    char** udids = nullptr;
    int count = 0;
    if (idevice_get_device_list(&udids, &count) != IDEVICE_E_SUCCESS || count < 1)
        fail("no device listed");
    idevice_t device = nullptr;
    lockdownd_client_t lockdown = nullptr;
    lockdownd_service_descriptor_t service = nullptr;
    if (idevice_new_with_options(&device, udids[0], IDEVICE_LOOKUP_USBMUX) != IDEVICE_E_SUCCESS ||
        lockdownd_client_new_with_handshake(device, &lockdown, "bench") != LOCKDOWN_E_SUCCESS ||
        lockdownd_start_service(lockdown, "com.apple.afc", &service) != LOCKDOWN_E_SUCCESS)
        fail("cannot start the AFC service");
    usbmuxd_device_info_t info;
    if (usbmuxd_get_device_by_udid(udids[0], &info) != 1)
        fail("usbmuxd does not know the device");
    const int fd = usbmuxd_connect(info.handle, service->port);
    if (fd < 0)
        fail("cannot connect to the AFC port");
    // libusbmuxd hands the socket over non-blocking; this reader waits in recv.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    lockdownd_service_descriptor_free(service);
    lockdownd_client_free(lockdown);
    idevice_free(device);
    idevice_device_list_free(udids);
    return fd;
}

void putLe64(char* bytes, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) bytes[i] = char(value >> (8 * i));
}
std::uint64_t le64(const char* bytes) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[i]);
    return value;
}

bool readExact(int fd, char* out, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::recv(fd, out, size, 0);
        if (n <= 0)
            return false;
        out += n;
        size -= std::size_t(n);
    }
    return true;
}

// One AFC request; returns the answer's operation and fills its data (both parts).
std::uint64_t afcCall(int fd, std::uint64_t packet, std::uint64_t operation, const QByteArray& data,
                      std::vector<char>* answer) {
    QByteArray request(40, '\0');
    std::memcpy(request.data(), "CFA6LPAA", 8);
    putLe64(request.data() + 8, 40 + std::uint64_t(data.size()));
    putLe64(request.data() + 16, 40 + std::uint64_t(data.size()));
    putLe64(request.data() + 24, packet);
    putLe64(request.data() + 32, operation);
    request += data;
    if (::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) != request.size())
        fail("AFC send failed");
    char header[40];
    if (!readExact(fd, header, 40))
        fail("AFC answer missing");
    answer->resize(le64(header + 8) - 40);
    if (!readExact(fd, answer->data(), answer->size()))
        fail("AFC answer cut off");
    return le64(header + 32);
}

// Reads the whole file in reads of chunk bytes, writing them to out when it is open; returns the
// bytes read (short when a write failed).
std::int64_t readCeiling(int fd, std::uint64_t chunk, std::vector<char>& answer, int out = -1,
                         ContentDigest* digest = nullptr) {
    QByteArray open(8, '\0');
    putLe64(open.data(), 1);  // read-only
    open += QByteArray("/") + kDevicePath + '\0';
    std::uint64_t packet = 0;
    if (afcCall(fd, packet++, 0x0D, open, &answer) != 0x0E)
        fail("AFC open failed");
    const std::uint64_t handle = le64(answer.data());
    std::int64_t total = 0;
    for (;;) {
        QByteArray read(16, '\0');
        putLe64(read.data(), handle);
        putLe64(read.data() + 8, chunk);
        if (afcCall(fd, packet++, 0x0F, read, &answer) != 0x02)
            fail("AFC read failed");
        if (answer.empty())
            break;
        if (digest)
            digest->add(answer.data(), std::int64_t(answer.size()));
        if (out >= 0 && ::write(out, answer.data(), answer.size()) != ssize_t(answer.size()))
            break;
        total += std::int64_t(answer.size());
    }
    QByteArray close(8, '\0');
    putLe64(close.data(), handle);
    afcCall(fd, packet++, 0x14, close, &answer);
    return total;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// One copy through the connector; seconds.
double connectorCopy(Setup& s) {
    const QString target = s.outFolder + "/connector.MOV";
    s.app.replies.clear();
    QElapsedTimer clock;
    clock.start();
    s.app.request(6, kDevicePath, target);
    const bool replied = s.app.waitForText("2", 1, 300000);
    const double seconds = clock.nsecsElapsed() / 1e9;
    if (!replied || !bench::holds(target, s.content))
        fail("the connector's copy failed");
    QFile::remove(target);
    return seconds;
}

// The minimal copy doing the same work; seconds.
double minimalCopy(Setup& s, int fd) {
    std::vector<char> answer;
    const QString target = s.outFolder + "/minimal.MOV";
    QElapsedTimer clock;
    clock.start();
    const int out = ::open(QFile::encodeName(target).constData(),
                           O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ContentDigest digest;
    const bool written =
        readCeiling(fd, 1 << 20, answer, out, &digest) == kFileBytes && ::fsync(out) == 0;
    const bool closed = ::close(out) == 0;
    const bool flushed = bench::flush(s.outFolder);
    const auto back = ContentDigest::ofFile(target);
    const double seconds = clock.nsecsElapsed() / 1e9;
    if (!written || !closed || !flushed || !back || back->digest != digest.result() ||
        !bench::holds(target, s.content))
        fail("the minimal copy failed");
    QFile::remove(target);
    return seconds;
}

// Pairs of the two copies at one link rate, in turns; the ratios' median, minimum and maximum.
void BM_UsbCopyPairs(benchmark::State& state) {
    Setup& s = Setup::get();
    const int rate = int(state.range(0));
    const int pairs = int(state.range(1));
    s.setRate(rate);
    qputenv("USBMUXD_SOCKET_ADDRESS", s.socketAddress);
    const int fd = openAfcSocket();
    std::vector<double> ratios, ours, minimal;
    for (auto _ : state) {
        for (int i = 0; i < pairs; ++i) {
            double connector = 0, plain = 0;
            if (i % 2 == 0) {
                connector = connectorCopy(s);
                plain = minimalCopy(s, fd);
            } else {
                plain = minimalCopy(s, fd);
                connector = connectorCopy(s);
            }
            ours.push_back(connector);
            minimal.push_back(plain);
            ratios.push_back(plain / connector);
        }
        state.SetIterationTime(median(ours) * pairs);
    }
    ::close(fd);
    const double mb = kFileBytes / double(1 << 20);
    state.counters["ratio_median"] = median(ratios);
    state.counters["ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters["ratio_max"] = *std::max_element(ratios.begin(), ratios.end());
    std::printf(
        "link %s: usb source median %.1f MiB/s, minimal copy doing the same work median "
        "%.1f MiB/s; ratio of %d pairs: median %.2f, min %.2f, max %.2f\n",
        rate ? qPrintable(QString("%1 MiB/s").arg(rate)) : "unlimited", mb / median(ours),
        mb / median(minimal), pairs, median(ratios),
        *std::min_element(ratios.begin(), ratios.end()),
        *std::max_element(ratios.begin(), ratios.end()));
    std::fflush(stdout);
}

// The link alone: the file read, nothing written; the best of the iterations.
void BM_AfcLink(benchmark::State& state) {
    Setup& s = Setup::get();
    const int rate = int(state.range(0));
    s.setRate(rate);
    qputenv("USBMUXD_SOCKET_ADDRESS", s.socketAddress);
    const int fd = openAfcSocket();
    std::vector<char> answer;
    double best = 1e9;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        if (readCeiling(fd, std::uint64_t(state.range(1)), answer) != kFileBytes) {
            state.SkipWithError("short read");
            break;
        }
        const double seconds = clock.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        best = std::min(best, seconds);
    }
    ::close(fd);
    state.SetBytesProcessed(state.iterations() * kFileBytes);
    std::printf("link %s: the link alone, nothing written, %.1f MiB/s (best)\n",
                rate ? qPrintable(QString("%1 MiB/s").arg(rate)) : "unlimited",
                kFileBytes / double(1 << 20) / best);
    std::fflush(stdout);
}

// Link rates in MiB/s: the socket's own speed (0), about what a USB 3 cable carries, and about
// what a phone on USB 2.0 delivers through AFC. Arguments: link rate, pairs.
BENCHMARK(BM_UsbCopyPairs)
    ->Args({0, 7})
    ->Args({320, 5})
    ->Args({35, 3})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AfcLink)
    ->Args({0, 1 << 20})
    ->Args({320, 1 << 20})
    ->Args({35, 1 << 20})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    Setup& s = Setup::get();
    std::printf("%.0f MiB written to %s\n", kFileBytes / double(1 << 20),
                qPrintable(bench::fileSystemOf(s.outFolder)));
    s.app.destroy(s.app.connectorWindow());
    benchmark::Shutdown();
    return 0;
}
