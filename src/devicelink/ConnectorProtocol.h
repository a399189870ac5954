#pragma once

#include "devicelink/OutputChoice.h"
#include "platform/MessageTransport.h"

#include <QLatin1StringView>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// What the application and the connector say to each other, in one place for both processes.
//
// Requests (application -> connector): WM_COPYDATA, dwData the command, the text
// InputPath + "|" + OutputPath in UTF-16LE with one NUL, then fields "key=value" each with one NUL
// (older senders send none): "phone=" the phone the request is for, "captured=" the capture time.
// wParam carries the request's number (0: unnumbered, as older senders send); lParam RenderFile's
// parameter, or for CopyRange and CopyFile the photo's capture time (encodeCaptureTime; 0: not
// known, as older senders send). docs/protocol.md describes every message.
//
// Replies (connector -> application): WM_COPYDATA, dwData the reply kind, the text in the locale's
// encoding with one NUL. Replies that belong to a request (progress, "2", the copy check) carry
// its number in wParam; 0 means "the request being served", as older connectors send.
namespace lumidrop::protocol {

// The connector's window (class and title are the same text), and the application's.
inline constexpr QLatin1StringView kConnectorWindow("lumidropconnecter");
inline constexpr QLatin1StringView kMainWindowClass("TFormMain");
inline constexpr QLatin1StringView kMainWindowTitle("orvelllumidrop");
// The one argument the connector is started with.
inline constexpr QLatin1StringView kLaunchArgument("ShellExecute");
// Set in the connector's environment by the application that starts it: the application's process
// id. The connector ends when that process has ended.
inline constexpr char kOwnerEnvironment[] = "LUMIDROP_OWNER_PID";
// Set by an application that reads connection states (it sends WatchStates once it finds the
// connector's window): the serial number of the phone it prefers, or empty. Phones plugged in at
// the start are then not served before that request, so that the preferred one is served first.
inline constexpr char kWatchStatesEnvironment[] = "LUMIDROP_WATCH_STATES";
// Set to "1" by an application that shows no tiles (the command line): the connector then makes
// none, so its requests never wait behind them.
inline constexpr char kNoTilesEnvironment[] = "LUMIDROP_NO_TILES";

enum class Command : std::uint64_t {
    CopyRange = 5,   // a byte range of a device file into the local "Pdbb.ant"
    CopyFile = 6,    // a whole device file to a local path
    RenderFile = 7,  // a photo of the device decoded and written as JPEG or BMP (lParam: how)
    // A photo (or a video's first frame) decoded, upright, fitting in lParam's side (bits 0-15),
    // written as a JPEG at OutputPath (replacing it) with its facts beside it
    // (previewFactsPath): for the window's preview, never a copy of the user's.
    Preview = 8,
    // The requests about the connection are numbered from 20, apart from the copy requests.
    // WatchStates: the application reads connection states (and tells which phone it prefers;
    // InputPath the serial number or empty). From then on the connector sends
    // ReplyKind::ConnectionState instead of "9", and at once the state of every phone it knows.
    WatchStates = 20,
    ServeDevice = 21,  // serve this phone (InputPath its serial number), the user's choice
    TryAgain = 22,     // ask this phone again at once (trust refused, media refused, no answer)
    PairAgain = 23,    // remove this computer's pairing record of this phone only, then pair
};

// Where the connector writes a preview's facts beside its picture: "<picture>.json", UTF-8 JSON
// {"camera": "Apple iPhone 15", "width": 4032, "height": 3024, "duration": 4.5} (the original's
// size as seen; fields it cannot tell are left out).
QString previewFactsPath(const QString& picturePath);

// Whether the command carries a request served by the connector's worker (5 to 8) or speaks
// about the connection (20 to 23).
bool isCopyCommand(std::uint64_t command);
bool isControlCommand(std::uint64_t command);

// How RenderFile writes the photo, carried in the request's lParam: bits 0-15 the side of the
// square it fits in (0: full size), bits 24-27 the format's code (OutputFormat: 1 JPEG at quality
// 90, 2 BMP, 3 a HEIC's full-size JPEG), bit 17 the original's EXIF date and camera fields kept
// (JPEG), bit 18 with bit 17 the whole EXIF block kept, the location (GPS), author and notes
// included. Bit 16 says BMP too, as older senders say it (without a format code).
struct RenderParameter {
    int maxSide = 0;
    OutputFormat format = OutputFormat::Jpeg;  // Jpeg, Bmp or HeicAsJpeg
    bool keepExif = false;
    bool keepLocation = false;
    bool bmp() const { return format == OutputFormat::Bmp; }
    friend bool operator==(const RenderParameter&, const RenderParameter&) = default;
};
std::uint64_t encodeRenderParameter(const RenderParameter& parameter);
RenderParameter decodeRenderParameter(std::uint64_t lParam);

// When the photo was taken, as CopyRange and CopyFile carry it in lParam: milliseconds since 1970
// UTC in two's complement; 0 when not known (older senders send 0; a photo taken at exactly that
// millisecond loses its time).
std::uint64_t encodeCaptureTime(std::optional<qint64> capturedMs);
std::optional<qint64> decodeCaptureTime(std::uint64_t lParam);

// dwData of a reply; every other value is a text reply. ThumbnailsReady names the Camera Roll
// list's items whose tiles are now in its thumbnail folder, as index ranges ("0-59,61-61", never a
// bare number). CopyChecked says where a copy went and whether the file read back from disk holds
// what came from the device (copyCheckText); its text is UTF-8. Neither text is ever one of the
// text replies, so applications that do not know them read texts that mean nothing to them.
// ConnectionState replies go only to an application that has sent WatchStates; their text never
// equals an older text reply.
enum class ReplyKind : std::uint64_t {
    Text = 0,
    ProgressTotal = 1,
    ProgressPosition = 2,
    ThumbnailsReady = 3,
    CopyChecked = 4,
    // The request was not served: it names a phone that is not the one served (it left, or
    // another is served now). The text says which; "2" follows.
    Refused = 5,
    ConnectionState = 20,
};

// What the connector knows of a phone, or of the USB stack when no phone is named. The numbers
// travel in ConnectionState replies and never change meaning.
enum class ConnectionState : int {
    Connected = 0,          // served: "4" and the file list follow
    Present = 1,            // plugged in, another phone is served
    Gone = 2,               // unplugged
    ServiceNotRunning = 3,  // usbmuxd cannot be reached (no phone named)
    NoPhone = 4,            // usbmuxd runs and reports no phone (no phone named)
    Waiting = 5,            // reported by usbmuxd, its lockdown not ready yet; asked every second
    Locked = 6,             // locked with a passcode; asked every second
    TrustPending = 7,       // showing "Trust This Computer?"; asked every second
    TrustDenied = 8,        // the user tapped Don't Trust
    PairingInvalid = 9,     // the phone no longer knows this computer's pairing
    MediaRefused = 10,      // lockdown answers, its media service (AFC) refused
};
inline constexpr int kLastConnectionState = int(ConnectionState::MediaRefused);
// States the phone leaves by itself; the connector asks again every second meanwhile.
bool isPolledState(ConnectionState state);
// States in which the phone has not let this computer in (older applications hear "9").
bool isRefusalState(ConnectionState state);

// One ConnectionState reply: "<code>|<serial>|<detail>|<name>". The name comes last and may hold
// "|"; the detail (what the phone last answered, for the window and the log) never does.
struct StateReport {
    ConnectionState state = ConnectionState::NoPhone;
    QString serial;
    QString detail;
    QString name;  // the phone's DeviceName; empty when not known

    bool operator==(const StateReport&) const = default;
};
QString stateReportText(const StateReport& report);
// Nothing for a text that is not such a report (an older text reply sent with this dwData).
std::optional<StateReport> parseStateReport(const QString& text);

// Text replies.
inline constexpr QLatin1StringView kReplyPhotoDone("2");
inline constexpr QLatin1StringView kReplyDeviceGone("3");
inline constexpr QLatin1StringView kReplyDeviceReached("4");
inline constexpr QLatin1StringView kReplyNotAuthorized("9");
inline constexpr QLatin1StringView kFileListPrefix("filelist");
inline constexpr QChar kFileListCodeEnd(u'#');

// What the connector is asked to do. Every field has its default, so a request may be written with
// its first fields alone.
struct Request {
    Command command = Command::CopyFile;
    QString inputPath{};  // the device file; for CopyRange with "<offset>count" appended
    QString outputPath{};
    std::uint64_t number = 0;
    // lParam: RenderFile's RenderParameter; CopyRange's and CopyFile's capture time
    // (encodeCaptureTime), the new copy's modification time.
    std::uint64_t parameter = 0;
    // The phone the request is for, as the connector names it in its states (a serial number, or
    // the device folder); empty: whichever is served (as older senders ask).
    QString phone{};
    // RenderFile: the new picture's modification time (its lParam says how to render).
    std::optional<qint64> capturedMs{};
};

// CopyRange's input path: path + "<" + offset + ">" + count.
QString rangeInput(const QString& devicePath, qint64 offset, qint64 count);
struct RangeInput {
    QString devicePath;
    qint64 offset = 0;
    qint64 count = 0;
};
// Nothing when the text does not end in "<offset>count" with plain decimal numbers.
std::optional<RangeInput> parseRangeInput(const QString& input);

// The request's message.
Message requestMessage(const Request& request);
// A request about the connection (20 to 23): the text serial + "|" as the copy requests carry
// theirs. Nothing for other commands.
std::optional<Message> controlMessage(Command command, const QString& serial);

// A request's command and text as received. Nothing for commands other than 5, 6, 7 and 20 to 23;
// error set for a text that is not UTF-16 with one NUL and a "|". For 20 to 23 inputPath is the
// serial.
struct ReceivedRequest {
    Command command = Command::CopyFile;
    std::uint64_t number = 0;
    std::uint64_t parameter = 0;
    QString inputPath;
    QString outputPath;
    QString phone;                     // empty: not bound to a phone
    std::optional<qint64> capturedMs;  // the "captured" field
    QString error;
};
std::optional<ReceivedRequest> receiveRequest(const Message& message);

// The Refused reply's text for a request that names `wanted` while `served` is served (empty:
// none is).
QString refusalText(const QString& wanted, const QString& served);

// A reply's message. The text is in the locale's encoding, but CopyChecked's in UTF-8 (a path
// must come across whole whatever the locale).
Message replyMessage(ReplyKind kind, const QString& text, std::uint64_t requestNumber = 0);

// How a copy ended once its file was read back from disk.
enum class CopyOutcome {
    Placed,    // a new file, read back equal to the device's bytes
    Found,     // a file of identical content already had the name (or a numbered one); untouched
    Mismatch,  // the file read back differs: a new one has been removed, a found one left alone
};
// The CopyChecked reply: "placed|found|mismatch" + "|" + size + "|" + the digest in hex + "|" +
// the local path (last, as it may hold "|"). Size and digest are those of the device's bytes.
struct CopyCheck {
    CopyOutcome outcome = CopyOutcome::Placed;
    qint64 size = 0;
    QByteArray digest;  // ContentDigest of the device's bytes
    QString path;       // where the copy is (or was, for a removed mismatch)

    bool verified() const { return outcome != CopyOutcome::Mismatch; }
    friend bool operator==(const CopyCheck&, const CopyCheck&) = default;
};
QString copyCheckText(const CopyCheck& check);
// Nothing for a text that is not such a report.
std::optional<CopyCheck> parseCopyCheck(const QString& text);

// "filelist" followed by each code and "#".
QString fileListText(const QStringList& codes);
// The codes of a file-list text: every "filelist" removed whatever its case, then each part ended
// by "#" is a code; text after the last "#" is dropped.
QStringList fileListCodes(QString text);

}  // namespace lumidrop::protocol
