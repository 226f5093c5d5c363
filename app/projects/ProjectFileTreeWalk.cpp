// SPDX-License-Identifier: MIT
#include "projects/ProjectFileTreeWalk.h"

#include "projects/ProjectNameOrder.h"
#include "projects/ProjectProfile.h"
#include "projects/ProjectRelativePath.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

namespace qrv {

namespace {

enum class EntryKind { File, Folder, LinkedFolder };

struct Entry {
    QString name;
    EntryKind kind = EntryKind::File;
    ProjectNameOrder::Key key;
    bool undecodable = false;
};

class Walker {
public:
    Walker(qsizetype nodeCap, const std::atomic_bool* cancelled) : m_nodeCap(nodeCap), m_cancelled(cancelled) {}

    // The entries of `folder` (absolute) whose paths start with `relative`.
    // Nothing when the folder cannot be opened; `openError` then holds errno.
    QList<ProjectFileNode> list(const QString& folder, const QString& relative, int level, int* openError = nullptr)
    {
        if (level > ProjectFileTreeWalk::kDeepestLevel || stopped())
            return {};
        std::vector<Entry> entries = read(folder, openError);
        std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
            const bool aFolder = a.kind != EntryKind::File;
            const bool bFolder = b.kind != EntryKind::File;
            if (aFolder != bFolder)
                return aFolder;
            return a.key.compare(b.key) < 0;
        });
        QList<ProjectFileNode> nodes;
        nodes.reserve(qsizetype(entries.size()));
        for (const Entry& entry : entries) {
            if (m_count >= m_nodeCap) {
                m_reachedCap = true;
                break;
            }
            ++m_count;
            ProjectFileNode node;
            node.name = entry.name;
            node.relativePath = relative.isEmpty() ? entry.name : relative + QLatin1Char('/') + entry.name;
            node.isDirectory = entry.kind != EntryKind::File;
            node.hasUndecodableName = entry.undecodable;
            if (entry.kind == EntryKind::Folder && entry.undecodable) {
                // Its shown name is not its name on disk: it is listed, not entered.
                node.children = QList<ProjectFileNode>{};
            } else if (entry.kind == EntryKind::Folder) {
                const QString path = folder == QLatin1String("/") ? folder + entry.name
                                                                  : folder + QLatin1Char('/') + entry.name;
                node.children = list(path, node.relativePath, level + 1);
            } else if (entry.kind == EntryKind::LinkedFolder) {
                node.children = QList<ProjectFileNode>{};
            }
            nodes.append(std::move(node));
        }
        return nodes;
    }

    qsizetype count() const { return m_count; }
    bool reachedCap() const { return m_reachedCap; }

private:
    bool stopped() const { return m_reachedCap || (m_cancelled && m_cancelled->load(std::memory_order_relaxed)); }

    std::vector<Entry> read(const QString& folder, int* openError)
    {
        std::vector<Entry> entries;
        const QByteArray encoded = QFile::encodeName(folder);
        DIR* dir = ::opendir(encoded.constData());
        if (!dir) {
            if (openError)
                *openError = errno;
            return entries;
        }
        const std::unique_ptr<DIR, int (*)(DIR*)> closer(dir, ::closedir);
        while (const dirent* item = ::readdir(dir)) {
            if (item->d_name[0] == '.')
                continue; // hidden entries, "." and ".."
            // A name that is not UTF-8 keeps its unreadable bytes visible as
            // "\xNN" rather than turning them into replacement marks.
            bool undecodable = false;
            const QString name = readableFileName(QByteArray(item->d_name), &undecodable);
            if (ProjectFileTreeWalk::isIgnoredName(name))
                continue;
            EntryKind kind = EntryKind::File;
            unsigned char type = item->d_type;
            const QByteArray path = encoded + (encoded.endsWith('/') ? "" : "/") + item->d_name;
            struct stat info {};
            if (type == DT_UNKNOWN && ::lstat(path.constData(), &info) == 0)
                type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISLNK(info.st_mode) ? DT_LNK : DT_REG;
            if (type == DT_DIR)
                kind = EntryKind::Folder;
            else if (type == DT_LNK && ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode))
                kind = EntryKind::LinkedFolder;
            entries.push_back(Entry{name, kind, m_order.key(name), undecodable});
        }
        return entries;
    }

    ProjectNameOrder m_order;
    qsizetype m_nodeCap;
    const std::atomic_bool* m_cancelled;
    qsizetype m_count = 0;
    bool m_reachedCap = false;
};

} // namespace

ProjectFileTreeWalk::Result ProjectFileTreeWalk::walk(const QString& rootPath, qsizetype nodeCap,
                                                      const std::atomic_bool* cancelled)
{
    Result result;
    const QString root = ProjectRelativePath::normalizedRoot(rootPath);
    struct stat info {};
    if (::stat(QFile::encodeName(root).constData(), &info) != 0) {
        result.rootStatus = ProjectRootStatus::Missing;
        return result;
    }
    if (!S_ISDIR(info.st_mode)) {
        result.rootStatus = ProjectRootStatus::NotAFolder;
        return result;
    }
    Walker walker(nodeCap, cancelled);
    int openError = 0;
    result.tree = walker.list(root, QString(), 0, &openError);
    if (openError != 0)
        result.rootStatus = ProjectRootStatus::Unreadable;
    result.nodeCount = walker.count();
    result.reachedNodeCap = walker.reachedCap();
    return result;
}

bool ProjectFileTreeWalk::isIgnoredName(const QString& name)
{
    return ProjectProfile::ignoredNames().contains(name);
}

} // namespace qrv
