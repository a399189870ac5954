/*
 * Maps device paths onto a local folder that stands in for a device, and lists that folder without
 * letting a path leave it. deviceSegments splits a device path into names and refuses "..".
 * resolveInsideFolder joins those names to the canonical root and canonicalises the result, so
 * links are resolved before isInsideFolder tests the prefix. listFolderInside resolves the folder
 * that way, then reads it through one descriptor, checking each entry without following links.
 */
#include "platform/ContainedPath.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace lumidrop {

std::optional<QStringList> deviceSegments(const QString& path) {
    if (path.contains(QChar(u'\0')))
        return std::nullopt;
    QStringList names;
    for (const QString& part : path.split(QLatin1Char('/'))) {
        // Repeated, leading and trailing slashes and "." add nothing: "/Photos//./Thumbs/" gives
        // ["Photos", "Thumbs"].
        if (part.isEmpty() || part == QLatin1String("."))
            continue;
        if (part == QLatin1String(".."))
            return std::nullopt;
        names.append(part);
    }
    return names;
}

bool isInsideFolder(const QString& canonical, const QString& canonicalRoot) {
    // The added slash keeps a sibling out: "/m/dev2" starts with "/m/dev" but not with "/m/dev/".
    return canonical == canonicalRoot || canonical.startsWith(canonicalRoot + QLatin1Char('/'));
}

std::optional<QString> resolveInsideFolder(const QString& root, const QString& devicePath) {
    const auto names = deviceSegments(devicePath);
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    if (!names || canonicalRoot.isEmpty())
        return std::nullopt;
    // An empty list, from "/" or "", names the root itself.
    const QString local = names->isEmpty()
                              ? canonicalRoot
                              : canonicalRoot + QLatin1Char('/') + names->join(QLatin1Char('/'));
    // Canonicalising resolves every link on the way, so the prefix test sees where the path really
    // leads; the result is empty when the path does not exist.
    const QString canonical = QFileInfo(local).canonicalFilePath();
    if (canonical.isEmpty() || !isInsideFolder(canonical, canonicalRoot))
        return std::nullopt;
    return canonical;
}

namespace {

std::int64_t modifiedMsOf(const struct stat& st) {
    // Seconds and nanoseconds become whole milliseconds: 5 s and 999,999,999 ns give 5999.
    return std::int64_t(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
}

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

std::optional<std::vector<ContainedEntry>> listFolderInside(const QString& root,
                                                            const QString& devicePath) {
    const auto folder = resolveInsideFolder(root, devicePath);
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    if (!folder || canonicalRoot.isEmpty())
        return std::nullopt;
    // O_DIRECTORY makes the open fail unless the resolved path is still a folder.
    const int fd = ::open(QFile::encodeName(*folder).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    const std::unique_ptr<DIR, DirCloser> dir(::fdopendir(fd));
    // Until fdopendir succeeds the descriptor is still ours to close; after that the DIR owns it
    // and DirCloser closes both.
    if (!dir) {
        ::close(fd);
        return std::nullopt;
    }
    std::vector<ContainedEntry> entries;
    while (const dirent* found = ::readdir(dir.get())) {
        const QByteArray name(found->d_name);
        if (name == "." || name == "..")
            continue;
        struct stat st {};
        // Each entry is checked relative to the opened folder's descriptor, so a rename of the
        // folder during the walk does not redirect the checks; an entry gone since readdir is
        // skipped.
        if (::fstatat(fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        const QString fileName = QFile::decodeName(name);
        if (S_ISLNK(st.st_mode)) {
            // Followed only to a regular file that stays inside: what lies outside is not the
            // device's, and a linked folder could lead the walk round in circles.
            const QString target =
                QFileInfo(*folder + QLatin1Char('/') + fileName).canonicalFilePath();
            // The second fstatat follows the link, so st then holds the target's type, size and
            // time, and those are what get listed.
            if (target.isEmpty() || !isInsideFolder(target, canonicalRoot) ||
                ::fstatat(fd, name.constData(), &st, 0) != 0 || !S_ISREG(st.st_mode))
                continue;
        }
        if (S_ISDIR(st.st_mode))
            entries.push_back({fileName, true, -1, modifiedMsOf(st)});
        else if (S_ISREG(st.st_mode))
            entries.push_back({fileName, false, std::int64_t(st.st_size), modifiedMsOf(st)});
    }
    // readdir gives the file system's order; QString comparison orders by UTF-16 code units, not
    // by locale.
    std::sort(entries.begin(), entries.end(),
              [](const ContainedEntry& a, const ContainedEntry& b) { return a.name < b.name; });
    return entries;
}

}  // namespace lumidrop
