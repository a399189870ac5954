// Whole-file copy (command 6) of a 200 MB file through the real connector's usb source and the
// simulated phone, against a minimal copy: the same file read straight from the simulator's AFC
// service (one usbmuxd connection, back-to-back reads) and written as our writer writes it, the
// file flushed (fsync), then its folder. That minimal copy is the goal's measure; the same reads
// with nothing written show the link alone. Each copy is checked afterwards (size and content).
// Each figure is the best of its iterations; run it on a quiet machine.
#include "BenchFiles.h"
#include "ConnectorProcess.h"
#include "DeviceFixture.h"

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
    // By link rate (MiB/s, 0: no limit): seconds.
    std::map<int, double> bestConnector;
    std::map<int, double> bestLink;
    std::map<int, double> bestMinimalCopy;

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
std::int64_t readCeiling(int fd, std::uint64_t chunk, std::vector<char>& answer, int out = -1) {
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
        if (out >= 0 && ::write(out, answer.data(), answer.size()) != ssize_t(answer.size()))
            break;
        total += std::int64_t(answer.size());
    }
    QByteArray close(8, '\0');
    putLe64(close.data(), handle);
    afcCall(fd, packet++, 0x14, close, &answer);
    return total;
}

void keepBest(std::map<int, double>& best, int rate, double seconds) {
    const auto found = best.find(rate);
    if (found == best.end() || seconds < found->second)
        best[rate] = seconds;
}

void BM_UsbConnectorCopyFile(benchmark::State& state) {
    Setup& s = Setup::get();
    const int rate = int(state.range(0));
    s.setRate(rate);
    const QString target = s.outFolder + "/connector.MOV";
    for (auto _ : state) {
        s.app.replies.clear();
        QElapsedTimer clock;
        clock.start();
        s.app.request(6, kDevicePath, target);
        const bool replied = s.app.waitForText("2", 1, 300000);
        const double seconds = clock.nsecsElapsed() / 1e9;
        if (!replied || !bench::holds(target, s.content)) {
            state.SkipWithError("the copy failed");
            break;
        }
        state.SetIterationTime(seconds);
        keepBest(s.bestConnector, rate, seconds);
        QFile::remove(target);
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}

// The link alone: the file read, nothing written.
void BM_AfcLink(benchmark::State& state) {
    Setup& s = Setup::get();
    const int rate = int(state.range(0));
    s.setRate(rate);
    qputenv("USBMUXD_SOCKET_ADDRESS", s.socketAddress);
    const int fd = openAfcSocket();
    std::vector<char> answer;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        if (readCeiling(fd, std::uint64_t(state.range(1)), answer) != kFileBytes) {
            state.SkipWithError("short read");
            break;
        }
        const double seconds = clock.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        keepBest(s.bestLink, rate, seconds);
    }
    ::close(fd);
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}

// The minimal copy: the same reads written to a file, which is then flushed, closed, and its
// folder flushed, as command 6 must.
void BM_AfcMinimalCopy(benchmark::State& state) {
    Setup& s = Setup::get();
    const int rate = int(state.range(0));
    s.setRate(rate);
    qputenv("USBMUXD_SOCKET_ADDRESS", s.socketAddress);
    const int fd = openAfcSocket();
    std::vector<char> answer;
    const QString target = s.outFolder + "/minimal.MOV";
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const int out = ::open(QFile::encodeName(target).constData(),
                               O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const bool written =
            readCeiling(fd, std::uint64_t(state.range(1)), answer, out) == kFileBytes &&
            ::fsync(out) == 0;
        const bool closed = ::close(out) == 0;
        const bool flushed = bench::flush(s.outFolder);
        const double seconds = clock.nsecsElapsed() / 1e9;
        if (!written || !closed || !flushed || !bench::holds(target, s.content)) {
            state.SkipWithError("the minimal copy failed");
            break;
        }
        state.SetIterationTime(seconds);
        keepBest(s.bestMinimalCopy, rate, seconds);
        QFile::remove(target);
    }
    ::close(fd);
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}

// Link rates in MiB/s: the socket's own speed (0), about what a USB 3 cable carries, and about
// what a phone on USB 2.0 delivers through AFC.
BENCHMARK(BM_UsbConnectorCopyFile)
    ->Arg(0)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UsbConnectorCopyFile)
    ->Arg(320)
    ->Arg(35)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
// Arguments: link rate, read size. Unlimited, the minimal reader gets the better of two read
// sizes: the connector's 1 MiB AFC reads, and the 8 MiB the simulator answers at most.
BENCHMARK(BM_AfcMinimalCopy)
    ->Args({0, 1 << 20})
    ->Args({0, 8 << 20})
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AfcMinimalCopy)
    ->Args({320, 1 << 20})
    ->Args({35, 1 << 20})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AfcLink)
    ->Args({0, 1 << 20})
    ->Args({0, 8 << 20})
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AfcLink)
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
    const double mb = kFileBytes / double(1 << 20);
    const auto speed = [&](const std::map<int, double>& best, int rate) {
        const auto found = best.find(rate);
        return found == best.end() ? 0.0 : mb / found->second;
    };
    std::printf("%.0f MiB written to %s, the best of each one's runs\n", mb,
                qPrintable(bench::fileSystemOf(s.outFolder)));
    for (const auto& [rate, connector] : s.bestConnector) {
        const double minimal = speed(s.bestMinimalCopy, rate);
        std::printf(
            "link %s: usb source %.1f MiB/s, minimal copy (file and folder flushed) %.1f MiB/s, "
            "ratio %.2f (goal >= 0.80); the link alone, nothing written, %.1f MiB/s\n",
            rate ? qPrintable(QString("%1 MiB/s").arg(rate)) : "unlimited", mb / connector, minimal,
            minimal > 0 ? mb / connector / minimal : 0.0, speed(s.bestLink, rate));
    }
    s.app.destroy(s.app.connectorWindow());
    benchmark::Shutdown();
    return 0;
}
