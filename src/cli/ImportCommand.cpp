/*
 * Imports a phone's Camera Roll, or one of its albums, into a folder through the window's
 * ImportEngine, driven by a Qt event loop. The arguments become an ImportRequest. The phone is
 * opened and listed, the list is narrowed to one album if asked, and with --new-only the photos
 * ImportMemory records as copied are dropped. The engine then runs until its finished signal stops
 * the loop. Per-photo lines and progress go through a ProgressDisplay on stderr, and the totals
 * report goes to stdout. The result is 0 when nothing failed and kExitFailed when some photos
 * failed; when the import ended early, a CliError is thrown instead.
 */
#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "cli/PhoneConnection.h"
#include "cli/ProgressDisplay.h"
#include "imports/ImportEngine.h"
#include "imports/ImportMemory.h"
#include "imports/PhotoAssets.h"
#include "platform/Paths.h"
#include "session/ConnectorSession.h"
#include "shell/LogClass.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <cstdio>

namespace lumidrop::cli {

namespace {

constexpr char kImportUsage[] =
    "import DEVICE --out DIR [--device SERIAL|NAME] [--new-only] [--album NAME] "
    "[--names phone|date] [--folders none|year|month|album] [--convert-jpeg [--keep-location]] "
    "[--resolution full|120x160|76x76|55x55] [--format jpg|bmp] "
    "[--versions original|edited|both] [--all-frames]";

// `device` is the positional argument and `chosen` is the --device value; `choice` is built from
// the resolution, the format and the JPEG conversion together.
struct ImportRequest {
    QString device;
    QString chosen;
    QString out;
    bool newOnly = false;
    std::optional<QString> album;
    ImportOptions options;
    OutputChoice choice;
};

ImportRequest parseImport(const QStringList& args) {
    const ParsedArguments a = parseArguments(
        args,
        {QStringLiteral("--out"), QStringLiteral("--album"), QStringLiteral("--names"),
         QStringLiteral("--folders"), QStringLiteral("--device"), QStringLiteral("--resolution"),
         QStringLiteral("--format"), QStringLiteral("--versions")},
        {QStringLiteral("--new-only"), QStringLiteral("--convert-jpeg"),
         QStringLiteral("--keep-location"), QStringLiteral("--all-frames")});
    // Exactly one positional argument and a non-empty --out are required; every other option is
    // optional.
    if (a.positionals.size() != 1 || a.value(QStringLiteral("--out")).isEmpty())
        throw UsageError(QStringLiteral("usage: lumidrop %1").arg(QLatin1String(kImportUsage)));
    ImportRequest r;
    r.device = a.positionals[0];
    r.chosen = a.value(QStringLiteral("--device"));
    r.out = a.value(QStringLiteral("--out"));
    r.newOnly = a.has(QStringLiteral("--new-only"));
    // Presence is what counts: "--album=" with an empty value still asks for an album, the one
    // titled "".
    if (a.values.contains(QStringLiteral("--album")))
        r.album = a.value(QStringLiteral("--album"));
    if (a.values.contains(QStringLiteral("--names")))
        r.options.names = OutputNames(parseChoice(a.value(QStringLiteral("--names")),
                                                  {QStringLiteral("phone"), QStringLiteral("date")},
                                                  QStringLiteral("--names")));
    if (a.values.contains(QStringLiteral("--folders")))
        r.options.folders =
            OutputFolders(parseChoice(a.value(QStringLiteral("--folders")),
                                      {QStringLiteral("none"), QStringLiteral("year"),
                                       QStringLiteral("month"), QStringLiteral("album")},
                                      QStringLiteral("--folders")));
    // This check needs --folders parsed first; "--folders album" without --album stops here.
    if (r.options.folders == OutputFolders::Album && !r.album)
        throw UsageError(
            QStringLiteral("--folders album puts each photo in the folder of the "
                           "album it is taken from: give that album with --album"));
    // Without --resolution the import uses 1, "full".
    const int resolution = a.values.contains(QStringLiteral("--resolution"))
                               ? parseResolution(a.value(QStringLiteral("--resolution")),
                                                 QStringLiteral("--resolution"))
                               : 1;
    // parseChoice gives 0 for jpg and 1 for bmp; 2 minus that index maps jpg to 2 and bmp to 1,
    // and the default 2 is jpg.
    const int format = a.values.contains(QStringLiteral("--format"))
                           ? 2 - parseChoice(a.value(QStringLiteral("--format")),
                                             {QStringLiteral("jpg"), QStringLiteral("bmp")},
                                             QStringLiteral("--format"))
                           : 2;
    r.options.convertHeicToJpeg = a.has(QStringLiteral("--convert-jpeg"));
    r.options.keepLocation = a.has(QStringLiteral("--keep-location"));
    // --keep-location alone is refused rather than ignored.
    if (r.options.keepLocation && !r.options.convertHeicToJpeg)
        throw UsageError(
            QStringLiteral("--keep-location says what a HEIC photo's JPEG keeps: it goes with "
                           "--convert-jpeg"));
    if (a.values.contains(QStringLiteral("--versions")))
        r.options.versions = EditedVersions(parseChoice(
            a.value(QStringLiteral("--versions")),
            {QStringLiteral("original"), QStringLiteral("edited"), QStringLiteral("both")},
            QStringLiteral("--versions")));
    r.options.allBurstFrames = a.has(QStringLiteral("--all-frames"));
    // The output choice is built last because it needs the conversion flag parsed above.
    r.choice = OutputChoice::fromSettings(resolution, format, r.options.convertHeicToJpeg);
    return r;
}

// The photos of the album titled `title`, in the album's order, each naming it (for the album
// folders).
PhotoItems albumItems(const PhotoItems& all, const QList<PhoneAlbum>& albums,
                      const QString& title) {
    // The first album whose title matches exactly wins; a later album with the same title is never
    // used.
    for (const PhoneAlbum& album : albums) {
        if (album.title != title)
            continue;
        PhotoItems chosen;
        for (const int item : album.items) {
            // An item index outside the Camera Roll list is skipped without an error.
            if (item < 0 || item >= all.size())
                continue;
            PhotoItem photo = all[item];
            photo.album = title;
            chosen.append(photo);
        }
        return chosen;
    }
    // The error names every album title, or says there are none.
    QStringList titles;
    for (const PhoneAlbum& album : albums) titles << album.title;
    throw CliError(
        titles.isEmpty()
            ? QStringLiteral("the device has no album named \"%1\" (it has none)").arg(title)
            : QStringLiteral("the device has no album named \"%1\" (it has: %2)")
                  .arg(title, titles.join(QLatin1String(", "))));
}

}  // namespace

// lumidrop import DEVICE --out DIR ...: the Camera Roll into DIR, verified and remembered, by the
// window's own import engine.
int runImport(const QStringList& args) {
    const ImportRequest request = parseImport(args);
    // The window's log, where the summary's "see the log" leads; found before the connector's
    // private world is set up.
    const QString logFolder = installationFolder();
    // The phone is opened before the output folder is made, so a bad --out is found only after
    // connecting.
    PhoneConnection phone(request.device, request.chosen);
    runUntilOpen(phone);
    PhotoItems items = phone.cameraRoll();
    if (request.album)
        items = albumItems(items, phone.albums(), *request.album);
    // mkpath also succeeds for a folder that already exists; isDir catches a path that names a
    // file.
    if (!QDir().mkpath(request.out) || !QFileInfo(request.out).isDir())
        throw CliError(QStringLiteral("cannot create the folder %1").arg(request.out));

    ProgressDisplay display(ProgressDisplay::stderrIsTerminal());
    // Lines from the memory go through the display, so they do not break into its progress output.
    ImportMemory memory(ImportMemory::defaultFile(), [&](const QString& line) {
        display.note(QStringLiteral("memory: ") + printable(line));
    });
    const QString deviceId = phone.memoryDevice();

    // With --new-only, not those copied before whose copies are still there (a Live Photo with
    // both its parts).
    int leftOut = 0;
    // A photo whose original is missing is never left out, even when the memory records it as
    // copied.
    if (request.newOnly) {
        const CopiedPhotos copied(memory.copiedKeys(deviceId), request.options.versions);
        items.removeIf([&](const PhotoItem& item) {
            const bool before = !item.originalMissing && copied.isCopied(item);
            leftOut += before;
            return before;
        });
    }

    ImportSummary summary;
    // With nothing left to copy, the engine never starts: the summary stays default-built and the
    // report still prints.
    if (!items.isEmpty()) {
        ImportJob job;
        job.items = items;
        job.choice = request.choice;
        job.options = request.options;
        job.folder = QDir(request.out).absolutePath();
        job.memoryDevice = deviceId;
        job.phone = phone.phone();
        ImportEngine engine(phone.session());
        engine.setMemory(&memory);
        // Every connection uses the engine as its context object, and the lambdas capture locals
        // by reference, which all outlive the event loop below.
        QObject::connect(&engine, &ImportEngine::logEntry, &engine, [&](const QString& entry) {
            TLogClass::CreateErrorLog(logFolder, entry);
        });
        QObject::connect(&engine, &ImportEngine::progressChanged, &engine, [&] {
            if (const ImportProgress* progress = engine.progress())
                display.update(*progress);
        });
        const int count = int(items.size());
        QObject::connect(
            &engine, &ImportEngine::photoEnded, &engine, [&](const PhotoOutcome& outcome) {
                const QString head = QStringLiteral("[%1/%2] %3")
                                         .arg(outcome.position)
                                         .arg(count)
                                         .arg(printable(outcome.photo.devicePath));
                using Kind = PhotoOutcome::Kind;
                // Those the end cut short are told by the last line, at once.
                if (outcome.kind == Kind::Failed && outcome.cutShort)
                    return;
                // On a terminal only failures get a line of their own; lines for copied photos
                // appear only when stderr is not a terminal. An iCloud-only photo never gets a
                // line.
                if (outcome.kind == Kind::Failed)
                    display.note(head + QStringLiteral(": not copied: ") +
                                 printable(outcome.reason));
                else if (outcome.kind != Kind::ICloudOnly && !display.isTerminal())
                    display.note(head + QStringLiteral(" -> ") + printable(outcome.path) +
                                 (outcome.kind == Kind::AlreadyThere
                                      ? QStringLiteral(" (already there)")
                                      : QString()));
            });
        // The summary is stored before the loop stops, so the code after exec reads the final
        // totals.
        QObject::connect(&engine, &ImportEngine::finished, &engine, [&](const ImportSummary& s) {
            summary = s;
            QCoreApplication::quit();
        });
        // A lost connection is passed to the engine, which ends the import itself.
        QObject::connect(&phone, &PhoneConnection::lost, &engine,
                         [&](const QString& why) { engine.phoneLost(why); });
        // exec runs only when start succeeds; otherwise the summary stays default-built.
        if (engine.start(job))
            QCoreApplication::exec();
        // The display is closed before the report goes to stdout.
        display.finish();
    }
    // The engine never saw the photos left out, so their count is added to its totals here.
    summary.totals.leftOut = leftOut;
    // The C locale formats the numbers the same way on every system.
    QString reportText = ImportProgress::reportText(summary.totals, nullptr, QLocale::c());
    if (summary.totals.failed > 0 || summary.endedEarly())
        reportText += QStringLiteral("\nThe log: %1").arg(TLogClass::LogFilePath(logFolder));
    const QByteArray report = reportText.toUtf8() + '\n';
    std::fwrite(report.constData(), 1, size_t(report.size()), stdout);
    // The report is already on stdout before this throw; main then prints the reason as its error
    // line.
    if (summary.endedEarly())
        throw CliError(QStringLiteral("%1; %2 of %3 photos not copied, the next import copies them")
                           .arg(printable(summary.reason))
                           .arg(summary.notCopied())
                           .arg(summary.photos));
    // A partial failure exits with kExitFailed but still prints the full report.
    return summary.totals.failed == 0 ? 0 : kExitFailed;
}

}  // namespace lumidrop::cli
