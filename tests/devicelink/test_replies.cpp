#include "devicelink/ConnectorReply.h"
#include "devicelink/CopiedFlags.h"

#include <gtest/gtest.h>

using namespace lumidrop;
using Kind = ConnectorReply::Kind;

namespace {

// A reply as the connector sends it: the text and one NUL.
QByteArray wire(const char* text) {
    return QByteArray(text) + '\0';
}

}  // namespace

TEST(ConnectorReply, DecodesEveryKindOfReply) {
    struct Case {
        std::uint64_t dwData;
        QByteArray data;
        Kind kind;
        qint64 value;
        QStringList codes;
    };
    const Case cases[] = {
        {0, wire("4"), Kind::Connected, 0, {}},
        {0, wire("2"), Kind::PhotoDone, 0, {}},
        {0, wire("3"), Kind::ConnectionLost, 0, {}},
        {0, wire("9"), Kind::NotAuthorized, 0, {}},
        {7, wire("3"), Kind::ConnectionLost, 0, {}},  // any other dwData is a text reply
        {1, wire("4"), Kind::ProgressTotal, 4, {}},   // "4" as a total, not a connection
        {2, wire("52428800"), Kind::ProgressPosition, 52428800, {}},
        {1, wire("9223372036854775807"), Kind::ProgressTotal, 9223372036854775807, {}},
        {1, wire("12 MB"), Kind::Ignored, 0, {}},  // not a number: the bar is left alone
        {2, wire(""), Kind::Ignored, 0, {}},
        {0, wire("filelist1#8#"), Kind::FileList, 0, {"1", "8"}},
        {0, wire("filelist1#8"), Kind::FileList, 0, {"1"}},  // text after the last "#" is dropped
        {0, wire("filelist"), Kind::FileList, 0, {}},
        {0, wire("filelist1#FILELIST2#"), Kind::FileList, 0, {"1", "2"}},
        {0, wire("FileList1#"), Kind::Ignored, 0, {}},  // the prefix test minds the case
        {0, wire("22"), Kind::Ignored, 0, {}},
        {0, wire("2 "), Kind::Ignored, 0, {}},
        {0, QByteArray("4\0garbage", 9), Kind::Connected, 0, {}},  // the text ends at the NUL
        {0, QByteArray("4"), Kind::Ignored, 0, {}},                // cbData - 1 = 0 characters
        {0, QByteArray(), Kind::Ignored, 0, {}},
        {3, wire("0-59,61-61"), Kind::ThumbnailsReady, 0, {}},
        {3, wire("3"), Kind::ConnectionLost, 0, {}},  // not ranges: a text reply as before
        {0, wire("0-59"), Kind::Ignored, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data.toStdString() + " / " + std::to_string(c.dwData));
        const ConnectorReply r = decodeConnectorReply(c.dwData, c.data);
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.value, c.value);
        EXPECT_EQ(r.codes, c.codes);
    }
    EXPECT_EQ(decodeConnectorReply(3, wire("0-59,61-61")).ranges,
              (QList<IndexRange>{{0, 59}, {61, 61}}));
}

TEST(CopiedFlags, EachCodeSetsItsFlagAndOnlyThreeReadsTheDatabase) {
    CopiedFlags flags;
    for (const char* code : {"1", "2", "4", "5", "6", "7", "8"})
        EXPECT_EQ(HandleFileListCode(flags, code), FileListAction::None) << code;
    CopiedFlags all;
    all.F_PhotossqliteCopied = all.F_120x120ithmbCopied = all.F_F3009_1ithmbCopied = true;
    all.F_BTH_5Copied = all.F_F3039_1ithmbCopied = all.F_BTH_7Copied = true;
    all.F_158x158ithmbCopied = true;
    EXPECT_EQ(flags, all);

    EXPECT_EQ(HandleFileListCode(flags, "3"), FileListAction::ReadPhotoDatabase);
    EXPECT_TRUE(flags.F_PhotoDatabaseCopied);
    EXPECT_EQ(HandleFileListCode(flags, "10"), FileListAction::None);
    EXPECT_TRUE(flags.F_CameraRollListCopied);

    CopiedFlags none;
    for (const char* code : {"9", "0", "", "13", " 1", "a"})
        EXPECT_EQ(HandleFileListCode(none, code), FileListAction::None) << code;
    EXPECT_EQ(none, CopiedFlags{});
}

TEST(ConnectorReply, CopyChecksComeAcrossWholeAndOtherTextsKeepTheirMeaning) {
    using protocol::CopyCheck;
    using protocol::CopyOutcome;
    const QByteArray digest = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    // Paths hold "|" and text outside ASCII; every outcome.
    const CopyCheck checks[] = {
        {CopyOutcome::Placed, 3145728, digest, QString::fromUtf8("/home/u/Фото|2026/IMG (1).JPG")},
        {CopyOutcome::Found, 0, digest, "/o/a.JPG"},
        {CopyOutcome::Mismatch, 9223372036854775807, digest, "/o/b|"},
    };
    for (const CopyCheck& check : checks) {
        SCOPED_TRACE(check.path.toStdString());
        const Message m = protocol::replyMessage(protocol::ReplyKind::CopyChecked,
                                                 protocol::copyCheckText(check), 41);
        EXPECT_EQ(m.dwData, 4u);
        EXPECT_EQ(m.data.back(), '\0');
        const ConnectorReply r = decodeConnectorReply(m);
        EXPECT_EQ(r.kind, Kind::CopyChecked);
        EXPECT_EQ(r.check, check);
        EXPECT_EQ(r.check.verified(), check.outcome != CopyOutcome::Mismatch);
        EXPECT_EQ(r.request, 41u);
    }
    // Texts of that kind that are no check: read as any text reply is.
    const struct {
        const char* text;
        Kind kind;
    } others[] = {
        {"3", Kind::ConnectionLost},          {"placed|12|zz|/a", Kind::Ignored},  // not hex
        {"placed|12|00ff|", Kind::Ignored},                                        // no path
        {"placed|12|00ff", Kind::Ignored},                                         // no path at all
        {"kept|12|00ff|/a", Kind::Ignored},    // no such outcome
        {"placed|-1|00ff|/a", Kind::Ignored},  // not a size
        {"placed||00ff|/a", Kind::Ignored},   {"placed|12||/a", Kind::Ignored},
    };
    for (const auto& other : others) {
        SCOPED_TRACE(other.text);
        EXPECT_EQ(decodeConnectorReply(4, wire(other.text)).kind, other.kind);
    }
}

// Connection states travel as "<code>|<serial>|<detail>|<name>" with dwData 20; a text that is no
// such report stays the text reply every other dwData gives, so older texts keep their meaning.
TEST(ConnectorReply, ConnectionStatesAndTheTextsThatAreNone) {
    using protocol::ConnectionState;
    const protocol::StateReport report{ConnectionState::Locked, "00008030-0001",
                                       "locked with a passcode", "Anna\u2019s | iPhone"};
    const QString text = protocol::stateReportText(report);
    EXPECT_EQ(protocol::parseStateReport(text), report);  // the name keeps its "|"
    // A detail never splits the fields.
    const protocol::StateReport odd{ConnectionState::Waiting, "S", "a|b", "N"};
    EXPECT_EQ(protocol::parseStateReport(protocol::stateReportText(odd))->detail, "a/b");

    const ConnectorReply state =
        decodeConnectorReply(protocol::replyMessage(protocol::ReplyKind::ConnectionState, text));
    EXPECT_EQ(state.kind, Kind::ConnectionState);
    EXPECT_EQ(state.state, report);

    const struct {
        const char* text;
        Kind kind;
    } others[] = {
        {"3", Kind::ConnectionLost},  // an older text with this dwData
        {"4|x|y", Kind::Ignored},     // too few fields
        {"11|x|y|z", Kind::Ignored},  // no such state
        {"-1|x|y|z", Kind::Ignored},  // not a plain number
        {" 6|x|y|z", Kind::Ignored}, {"filelist1#", Kind::FileList},
    };
    for (const auto& o : others) {
        SCOPED_TRACE(o.text);
        EXPECT_EQ(decodeConnectorReply(20, wire(o.text)).kind, o.kind);
    }
    // The same report with dwData 0 is a text that means nothing to the window.
    EXPECT_EQ(decodeConnectorReply(0, text.toUtf8() + '\0').kind, Kind::Ignored);
}

// Requests about the connection: the serial number where a copy request has its input path; the
// copy requests' reader takes none of them, and the other way round.
TEST(ConnectorProtocol, RequestsAboutTheConnection) {
    using protocol::Command;
    for (const Command command :
         {Command::WatchStates, Command::ServeDevice, Command::TryAgain, Command::PairAgain}) {
        SCOPED_TRACE(int(command));
        const auto message = protocol::controlMessage(command, "00008030-0001");
        ASSERT_TRUE(message);
        const auto received = protocol::receiveRequest(*message);
        ASSERT_TRUE(received);
        EXPECT_EQ(received->command, command);
        EXPECT_EQ(received->inputPath, "00008030-0001");
        EXPECT_TRUE(received->error.isEmpty());
    }
    EXPECT_FALSE(protocol::controlMessage(Command::CopyFile, "x"));
    EXPECT_FALSE(protocol::isControlCommand(24));
    EXPECT_FALSE(protocol::isControlCommand(7));
    EXPECT_FALSE(protocol::isControlCommand(6));
}

// The wire as docs/protocol.md spells it, written out by hand: the connector's bytes decode to
// what they say, and what this side encodes is those bytes, so the two sides cannot drift apart
// together.
TEST(ConnectorWire, CopyChecksAsTheConnectorWritesThem) {
    using protocol::CopyCheck;
    using protocol::CopyOutcome;
    const QByteArray digest = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    const struct {
        QByteArray bytes;  // the reply's data, dwData 4: UTF-8 whatever the locale, one NUL
        CopyCheck check;
    } cases[] = {
        {QByteArray("placed|3145728|00112233445566778899aabbccddeeff|"
                    "/home/u/\xD0\xA4\xD0\xBE\xD1\x82\xD0\xBE|2026/IMG (1).JPG\0",
                    82),
         {CopyOutcome::Placed, 3145728, digest,
          QString::fromUtf8("/home/u/Фото|2026/IMG (1).JPG")}},
        {QByteArray("found|0|00112233445566778899aabbccddeeff|/o/a.JPG\0", 50),
         {CopyOutcome::Found, 0, digest, "/o/a.JPG"}},
        {QByteArray("mismatch|9223372036854775807|00112233445566778899aabbccddeeff|/o/b|\0", 68),
         {CopyOutcome::Mismatch, 9223372036854775807, digest, "/o/b|"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.toStdString());
        ASSERT_EQ(c.bytes.back(), '\0');
        ASSERT_EQ(c.bytes.count('\0'), 1);
        Message m;
        m.msg = WM_COPYDATA;
        m.wParam = 41;
        m.dwData = 4;
        m.data = c.bytes;
        const ConnectorReply r = decodeConnectorReply(m);
        EXPECT_EQ(r.kind, Kind::CopyChecked);
        EXPECT_EQ(r.check, c.check);
        EXPECT_EQ(r.request, 41u);

        const Message sent = protocol::replyMessage(protocol::ReplyKind::CopyChecked,
                                                    protocol::copyCheckText(c.check), 41);
        EXPECT_EQ(sent.msg, WM_COPYDATA);
        EXPECT_EQ(sent.dwData, 4u);
        EXPECT_EQ(sent.wParam, 41u);
        EXPECT_EQ(sent.data, c.bytes);
    }
}

TEST(ConnectorWire, ConnectionStatesAsTheConnectorWritesThem) {
    using protocol::ConnectionState;
    using protocol::StateReport;
    const struct {
        QByteArray bytes;  // dwData 20: "<code>|<serial>|<detail>|<name>" and one NUL
        StateReport report;
    } cases[] = {
        {QByteArray("6|00008030-001A2B3C|locked with a passcode|Anna\xE2\x80\x99s iPhone\0", 59),
         {ConnectionState::Locked, "00008030-001A2B3C", "locked with a passcode",
          QString::fromUtf8("Anna’s iPhone")}},
        {QByteArray("4|||\0", 5), {ConnectionState::NoPhone, "", "", ""}},
        {QByteArray("3|||\0", 5), {ConnectionState::ServiceNotRunning, "", "", ""}},
        {QByteArray("0|S1||Ben|s | iPhone\0", 21),
         {ConnectionState::Connected, "S1", "", "Ben|s | iPhone"}},
        {QByteArray("10|S2|media service prohibited|\0", 32),
         {ConnectionState::MediaRefused, "S2", "media service prohibited", ""}},
        {QByteArray("5|S3|its lockdown service takes no connection|X\0", 48),
         {ConnectionState::Waiting, "S3", "its lockdown service takes no connection", "X"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.toStdString());
        ASSERT_EQ(c.bytes.back(), '\0');
        ASSERT_EQ(c.bytes.count('\0'), 1);
        const ConnectorReply r = decodeConnectorReply(20, c.bytes);
        EXPECT_EQ(r.kind, Kind::ConnectionState);
        EXPECT_EQ(r.state, c.report);

        const Message sent = protocol::replyMessage(protocol::ReplyKind::ConnectionState,
                                                    protocol::stateReportText(c.report));
        EXPECT_EQ(sent.msg, WM_COPYDATA);
        EXPECT_EQ(sent.dwData, 20u);
        EXPECT_EQ(sent.wParam, 0u);
        EXPECT_EQ(sent.data, c.bytes);
    }
}

// The requests about the connection as the application writes them: the serial, "|", in UTF-16LE
// with one NUL, wParam 0.
TEST(ConnectorWire, RequestsAboutTheConnectionAsTheApplicationWritesThem) {
    using protocol::Command;
    // (A serial of letters, so that no digit follows a NUL in the literal.)
    const QByteArray serial("A\0B\0-\0C\0|\0\0\0", 12);
    const QByteArray none("|\0\0\0", 4);
    const struct {
        Command command;
        QString serial;
        std::uint64_t dwData;
        QByteArray bytes;
    } cases[] = {
        {Command::WatchStates, "", 20, none},       {Command::WatchStates, "AB-C", 20, serial},
        {Command::ServeDevice, "AB-C", 21, serial}, {Command::TryAgain, "AB-C", 22, serial},
        {Command::PairAgain, "AB-C", 23, serial},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dwData);
        const auto sent = protocol::controlMessage(c.command, c.serial);
        ASSERT_TRUE(sent);
        EXPECT_EQ(sent->msg, WM_COPYDATA);
        EXPECT_EQ(sent->dwData, c.dwData);
        EXPECT_EQ(sent->wParam, 0u);
        EXPECT_EQ(sent->data, c.bytes);

        Message m;
        m.msg = WM_COPYDATA;
        m.dwData = c.dwData;
        m.data = c.bytes;
        const auto received = protocol::receiveRequest(m);
        ASSERT_TRUE(received);
        EXPECT_EQ(received->command, c.command);
        EXPECT_EQ(received->inputPath, c.serial);
        EXPECT_TRUE(received->error.isEmpty()) << received->error.toStdString();
    }
}
