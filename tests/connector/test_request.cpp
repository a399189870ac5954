/*
 * Tests how the connector reads a request into a ConnectorRequest or a ControlRequest, either from
 * a command number with raw bytes or from a whole Message. The bytes are UTF-16 text ending in a
 * NUL: "device|output", where a range copy (command 5) puts "<offset>count" after the device path,
 * and optional "key=value" texts may follow. lParam carries the capture time for copies and the
 * render parameter for RenderFile. In these tests a malformed text still yields a request, but an
 * invalid one, while an unknown command yields none.
 */
#include "connector/ConnectorRequest.h"

#include <gtest/gtest.h>

using namespace lumidrop;

namespace {

// Copies the string's UTF-16 code units as raw bytes in host order, two bytes per unit, then adds
// two zero bytes as the terminating NUL unit; "a|/b" becomes 8 + 2 = 10 bytes.
QByteArray utf16WithNul(const QString& text) {
    QByteArray bytes(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    return bytes.append(2, '\0');
}

TEST(ConnectorRequest, ReadsBothCommands) {
    // Command 5 reads the "<4096>1200" suffix of the device part as offset 4096 and count 1200,
    // and removes it from devicePath.
    const auto range = ConnectorRequest::fromCopyData(
        5, utf16WithNul("/Photos/Thumbs/F3008_1.ithmb<4096>1200|/d/Pdbb.ant"));
    ASSERT_TRUE(range && range->isValid());
    EXPECT_EQ(range->command, ConnectorRequest::Command::CopyRange);
    EXPECT_EQ(range->devicePath, "/Photos/Thumbs/F3008_1.ithmb");
    EXPECT_EQ(range->offset, 4096);
    EXPECT_EQ(range->count, 1200);
    EXPECT_EQ(range->outputPath, "/d/Pdbb.ant");

    // A local path may hold "|"; a device path never does. Text outside ASCII survives.
    const auto file = ConnectorRequest::fromCopyData(
        6, utf16WithNul(QString::fromUtf8("DCIM/100APPLE/IMG_0001|/home/u/Фото|a.JPG")));
    ASSERT_TRUE(file && file->isValid());
    EXPECT_EQ(file->devicePath, "DCIM/100APPLE/IMG_0001");
    EXPECT_EQ(file->outputPath, QString::fromUtf8("/home/u/Фото|a.JPG"));
    // A file copy has no count of its own; -1 stands for the whole file.
    EXPECT_EQ(file->count, -1);

    // Commands 9 and 0 give no request at all, unlike the malformed texts below, which give an
    // invalid one.
    EXPECT_FALSE(ConnectorRequest::fromCopyData(9, utf16WithNul("a|/b")));
    EXPECT_FALSE(ConnectorRequest::fromCopyData(0, utf16WithNul("a|/b")));
}

TEST(ConnectorRequest, RefusesMalformedTexts) {
    struct Case {
        std::uint64_t command;
        QByteArray data;
        bool keepsOutput;  // the local path is still known, so its old file can be removed
    };
    // The three byte-level faults: the closing NUL dropped, one extra byte making the length odd
    // so it is not whole UTF-16 units, and a NUL unit inside the text.
    const QByteArray withoutNul = utf16WithNul("a|/out").chopped(2);
    const QByteArray odd = utf16WithNul("a|/out").append('\0');
    const QByteArray innerNul = utf16WithNul(QString("a|/o") + QChar(u'\0') + "ut");
    // keepsOutput is true only where the part after "|" is an absolute local path. The request
    // then fails on its device part: empty, or a range without a suffix, with a non-digit, signed
    // or 20-digit offset, a missing count, or text after the count. "relative/out" and
    // ":/resource/out" are refused as outputs.
    const Case cases[] = {
        {6, QByteArray(), false},
        {6, withoutNul, false},
        {6, odd, false},
        {6, innerNul, false},
        {6, utf16WithNul("no separator"), false},
        {6, utf16WithNul("|/out"), true},
        {6, utf16WithNul("a|"), false},
        {6, utf16WithNul("a|relative/out"), false},
        {6, utf16WithNul("a|:/resource/out"), false},
        {5, utf16WithNul("a|/out"), true},
        {5, utf16WithNul("a<1>|/out"), true},
        {5, utf16WithNul("a<x>2|/out"), true},
        {5, utf16WithNul("a<1>-2|/out"), true},
        {5, utf16WithNul("a<1>2x|/out"), true},
        {5, utf16WithNul("a<+1>2|/out"), true},
        {5, utf16WithNul("a<99999999999999999999>2|/out"), true},
        {5, utf16WithNul("<1>2|/out"), true},
    };
    for (const Case& c : cases) {
        // The hex dump names the failing case by its exact bytes, since several cases differ only
        // in bytes that are not visible as text.
        SCOPED_TRACE(QString::fromUtf8(c.data.toHex()).toStdString());
        const auto request = ConnectorRequest::fromCopyData(c.command, c.data);
        ASSERT_TRUE(request);
        EXPECT_FALSE(request->isValid());
        // The output path is emptied exactly when it could not be read as an absolute local path.
        EXPECT_EQ(request->outputPath.isEmpty(), !c.keepsOutput);
    }
}

}  // namespace

// The requests about the connection are no copy requests, and carry their phone.
TEST(ConnectorRequest, RequestsAboutTheConnectionAreReadApart) {
    // Each connection command round-trips through controlMessage into a ControlRequest with its
    // serial, and is never taken for a copy request.
    for (const auto command : {protocol::Command::WatchStates, protocol::Command::ServeDevice,
                               protocol::Command::TryAgain, protocol::Command::PairAgain}) {
        SCOPED_TRACE(int(command));
        const Message message = *protocol::controlMessage(command, "SERIAL");
        EXPECT_FALSE(ConnectorRequest::fromMessage(message));
        const auto control = ControlRequest::fromMessage(message);
        ASSERT_TRUE(control);
        EXPECT_EQ(control->command, command);
        EXPECT_EQ(control->serial, "SERIAL");
    }
    const Message copy = protocol::requestMessage({protocol::Command::CopyFile, "a", "/b", 1});
    EXPECT_FALSE(ControlRequest::fromMessage(copy));
    // A request of a later kind, unknown here, is neither.
    Message later = copy;
    // dwData 24 is a command number that neither reader knows, so both return nothing rather than
    // guessing.
    later.dwData = 24;
    EXPECT_FALSE(ControlRequest::fromMessage(later));
    EXPECT_FALSE(ConnectorRequest::fromMessage(later));
}

TEST(ConnectorRequest, TheApplicationsRequestArrivesWithItsNumber) {
    // What the window sends, as the connector receives it.
    const protocol::Request sent{protocol::Command::CopyRange,
                                 protocol::rangeInput("/P/F.ithmb", 7, 9), "/d/Pdbb.ant", 12};
    // The request number set by the sender (12) survives the message, along with the offset and
    // count packed by rangeInput.
    const auto received = ConnectorRequest::fromMessage(protocol::requestMessage(sent));
    ASSERT_TRUE(received && received->isValid());
    EXPECT_EQ(received->number, 12u);
    EXPECT_EQ(received->devicePath, "/P/F.ithmb");
    EXPECT_EQ(received->offset, 7);
    EXPECT_EQ(received->count, 9);
    // A photo rendered: how, in lParam.
    const protocol::Request render{
        protocol::Command::RenderFile, "DCIM/100APPLE/IMG_1.HEIC", "/d/IMG_1.jpg", 13,
        protocol::encodeRenderParameter({160, OutputFormat::Bmp, false, false})};
    const auto rendered = ConnectorRequest::fromMessage(protocol::requestMessage(render));
    ASSERT_TRUE(rendered && rendered->isValid());
    EXPECT_EQ(rendered->devicePath, "DCIM/100APPLE/IMG_1.HEIC");
    EXPECT_EQ(rendered->render, (protocol::RenderParameter{160, OutputFormat::Bmp, false, false}));
    // Unnumbered, as older senders send.
    EXPECT_EQ(ConnectorRequest::fromCopyData(6, utf16WithNul("a|/b"))->number, 0u);
}

// The capture time rides in lParam as the 64-bit two's-complement pattern of its milliseconds, so
// -86400000 survives the round trip. No time is sent as lParam 0 and is read back as nullopt, for
// both copy commands.
TEST(ConnectorRequest, TheCaptureTimeTravelsInLParamAndIsOptional) {
    const struct {
        std::optional<qint64> sent;
        std::uint64_t lParam;
    } cases[] = {
        {1783168205250, 1783168205250u},
        {-86400000, std::uint64_t(-86400000)},  // a day before 1970
        {std::nullopt, 0},                      // as older senders send
    };
    for (const auto& c : cases) {
        for (const auto command : {protocol::Command::CopyFile, protocol::Command::CopyRange}) {
            const QString input = command == protocol::Command::CopyRange
                                      ? protocol::rangeInput("DCIM/100APPLE/IMG_0001.JPG", 0, 5)
                                      : QString("DCIM/100APPLE/IMG_0001.JPG");
            const protocol::Request sent{command, input, "/o/a.JPG", 3,
                                         protocol::encodeCaptureTime(c.sent)};
            const Message m = protocol::requestMessage(sent);
            EXPECT_EQ(m.lParam, c.lParam);
            const auto received = ConnectorRequest::fromMessage(m);
            ASSERT_TRUE(received && received->isValid());
            EXPECT_EQ(received->capturedMs, c.sent);
        }
    }
    // RenderFile's lParam is its parameter, never a time.
    const protocol::Request render{
        protocol::Command::RenderFile, "DCIM/100APPLE/IMG_0001.HEIC", "/o/a.JPG", 4,
        protocol::encodeRenderParameter({160, OutputFormat::Jpeg, true, false})};
    // For RenderFile, lParam is decoded only as a render parameter, so capturedMs stays empty
    // whatever its value.
    const auto received = ConnectorRequest::fromMessage(protocol::requestMessage(render));
    ASSERT_TRUE(received);
    EXPECT_EQ(received->capturedMs, std::nullopt);
}

// The fields after the request's text, as the window writes them byte for byte, and how the
// connector reads them (and what it refuses).
TEST(ConnectorRequest, ThePhoneAndTheCaptureTimeFollowTheTextAsFields) {
    protocol::Request sent{
        protocol::Command::RenderFile, "DCIM/100APPLE/IMG_1.HEIC", "/o/a|b.jpg", 5,
        protocol::encodeRenderParameter({0, OutputFormat::HeicAsJpeg, true, false})};
    sent.phone = "00008030-001A";
    sent.capturedMs = 1717232400000;
    const Message m = protocol::requestMessage(sent);
    // The message data is three NUL-terminated UTF-16 texts joined end to end: the request text,
    // then one text per field, the phone before the capture time.
    EXPECT_EQ(m.data, utf16WithNul("DCIM/100APPLE/IMG_1.HEIC|/o/a|b.jpg") +
                          utf16WithNul("phone=00008030-001A") +
                          utf16WithNul("captured=1717232400000"));
    const auto received = ConnectorRequest::fromMessage(m);
    ASSERT_TRUE(received && received->isValid());
    EXPECT_EQ(received->phone, "00008030-001A");
    EXPECT_EQ(received->capturedMs, 1717232400000);
    EXPECT_EQ(received->outputPath, "/o/a|b.jpg");
    EXPECT_EQ(received->render,
              (protocol::RenderParameter{0, OutputFormat::HeicAsJpeg, true, false}));

    // The fields go after "a|/b" and its NUL. An unknown key is skipped. An empty phone, a capture
    // time that is not a number, or a text with no "=" makes the request invalid, and the phone
    // stays empty in every case here.
    const struct {
        const char* what;
        QByteArray fields;
        bool valid;
        QString phone;
    } cases[] = {
        {"no fields: any phone, as older senders ask", {}, true, ""},
        {"a field of a later sender is left alone", utf16WithNul("colour=blue"), true, ""},
        {"an empty phone", utf16WithNul("phone="), false, ""},
        {"a capture time that is no number", utf16WithNul("captured=soon"), false, ""},
        {"a NUL inside the text", utf16WithNul("x"), false, ""},
    };
    for (const auto& c : cases) {
        const auto r = ConnectorRequest::fromCopyData(6, utf16WithNul("a|/b") + c.fields);
        ASSERT_TRUE(r) << c.what;
        EXPECT_EQ(r->isValid(), c.valid) << c.what;
        EXPECT_EQ(r->phone, c.phone) << c.what;
    }
}

// As the cases read: the low 16 bits hold the number, bit 16 is the older BMP flag, bits 24 and up
// hold the format code (2 Bmp, 3 HeicAsJpeg, anything else Jpeg), and bits 17 and 18 are the two
// flags. Bit 18 counts only when bit 17 is set. For example, 2<<24 | 1<<16 | 76 = 33620044 reads
// as {76, Bmp}.
TEST(ConnectorRequest, TheOutputFormatTravelsAsACodeAndTheOlderBmpBitIsStillRead) {
    const struct {
        std::uint64_t lParam;
        protocol::RenderParameter read;
    } cases[] = {
        {160, {160, OutputFormat::Jpeg, false, false}},                        // an older JPEG
        {std::uint64_t(1) << 16 | 55, {55, OutputFormat::Bmp, false, false}},  // an older BMP
        {std::uint64_t(2) << 24 | std::uint64_t(1) << 16 | 76,
         {76, OutputFormat::Bmp, false, false}},
        {std::uint64_t(3) << 24 | std::uint64_t(1) << 17,
         {0, OutputFormat::HeicAsJpeg, true, false}},
        {std::uint64_t(9) << 24, {0, OutputFormat::Jpeg, false, false}},  // unknown: JPEG
        // The whole EXIF block, location included; the bit means nothing without bit 17.
        {std::uint64_t(3) << 24 | std::uint64_t(3) << 17,
         {0, OutputFormat::HeicAsJpeg, true, true}},
        {std::uint64_t(3) << 24 | std::uint64_t(1) << 18,
         {0, OutputFormat::HeicAsJpeg, false, false}},
    };
    for (const auto& c : cases) EXPECT_EQ(protocol::decodeRenderParameter(c.lParam), c.read);
    // What this sender writes carries both, so an older connector reads BMP too.
    EXPECT_EQ(protocol::encodeRenderParameter({76, OutputFormat::Bmp, false, false}),
              std::uint64_t(2) << 24 | std::uint64_t(1) << 16 | 76);
    // Both flags set give 3<<17, that is bits 17 and 18, on top of format code 3.
    EXPECT_EQ(protocol::encodeRenderParameter({0, OutputFormat::HeicAsJpeg, true, true}),
              std::uint64_t(3) << 24 | std::uint64_t(3) << 17);
}
