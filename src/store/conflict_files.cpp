#include "store/conflict_files.h"

#include "store/note_history.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

namespace store {

namespace {

struct Parts {
    QString stem;
    QString ext; // with its dot, or empty
};

Parts split(const QString &name)
{
    // A leading dot (".tolvik.json") marks a hidden file, not an extension.
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0)
        return {name, {}};
    return {name.left(dot), name.mid(dot)};
}

} // namespace

bool is_conflict_copy(const QString &name, const QString &data_name)
{
    const Parts parts = split(data_name);
    const QString stem = QRegularExpression::escape(parts.stem);
    const QString ext = QRegularExpression::escape(parts.ext);
    static const QString day = QStringLiteral("\\d{4}-\\d{2}-\\d{2}");
    const QString patterns[] = {
        // Syncthing: date, time and the first seven characters of the device id that made the losing change.
        stem + QStringLiteral("\\.sync-conflict-\\d{8}-\\d{6}-[A-Z0-9]{7}") + ext,
        // Nextcloud and ownCloud.
        stem + QStringLiteral(" \\(conflicted copy ") + day + QStringLiteral(" \\d{6}\\)") + ext,
        // Dropbox, with and without the owner's name.
        stem + QStringLiteral(" \\([^()/]+'s conflicted copy ") + day + QStringLiteral("\\)") + ext,
        stem + QStringLiteral(" \\(conflicted copy ") + day + QStringLiteral("\\)") + ext,
    };
    for (const QString &pattern : patterns) {
        const QRegularExpression re(QRegularExpression::anchoredPattern(pattern));
        if (re.match(name).hasMatch())
            return true;
    }
    return false;
}

QStringList conflict_copies_of(const QString &target)
{
    const QFileInfo info(target);
    const QString data_name = info.fileName();
    QDir dir = info.absoluteDir();
    QStringList found;
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : names) {
        if (name != data_name && name.contains(QLatin1String("onflict")) && is_conflict_copy(name, data_name))
            found.append(dir.absoluteFilePath(name));
    }
    return found;
}

bool move_to_merged(const QString &path)
{
    const QString dir = merged_dir();
    if (!QDir().mkpath(dir))
        return false;
    ::chmod(QFile::encodeName(dir).constData(), 0700);
    const QString name = QFileInfo(path).fileName();
    QString destination = dir + u'/' + name;
    for (int n = 1; QFileInfo::exists(destination); ++n)
        destination = dir + u'/' + name + QStringLiteral(".%1").arg(n);
    // Within one file system a rename; across two a copy that is complete before the original goes.
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(destination).constData()) != 0) {
        if (errno != EXDEV || !QFile::copy(path, destination))
            return false;
        if (!QFile::remove(path)) {
            QFile::remove(destination);
            return false;
        }
    }
    ::chmod(QFile::encodeName(destination).constData(), 0600);
    return true;
}

} // namespace store
