/*
 * Puts the text just written to the data file into a dated copy, at most one per day in a
 * directory, and thins out old ones. daily_backup asks backup_due, which compares the day and a
 * place counter with the shared Tried record, and hands the resulting plan to keep_backup. That
 * marks the day as tried under the lock, then does the slow file work outside it: directories, a
 * temporary file, a rename onto the dated name, pruning. The plan carries directory, date and
 * counter, so the two halves can run on different threads.
 */
#include "store/backup.h"

#include "store/file_io.h"
#include "store/note_record.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

namespace {

QString &backup_dir_override()
{
    static QString dir;
    return dir;
}

// Bumped whenever the place changes, so that the check before every write compares two numbers, not paths.
std::atomic<unsigned long long> g_place{1};

// The day and place of the copy last made or tried: a failure is reported once, not at every write that follows.
struct Tried {
    std::mutex lock;
    QDate day;
    unsigned long long place = 0;
    QString key;
};

Tried &tried()
{
    static Tried t;
    return t;
}

void report_failure(int error, const QString &path)
{
    const std::string line = "백업 실패: [Errno " + std::to_string(error) + "] " + std::strerror(error) + ": '"
        + QFile::encodeName(path).toStdString() + "'\n";
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
}

// Creates the missing directories of an absolute path, each readable by its owner only.
bool make_private_dirs(const QString &dir, int &error, QString &failed)
{
    const QStringList parts = QDir::cleanPath(dir).split(u'/', Qt::SkipEmptyParts);
    QString path;
    for (const QString &part : parts) {
        path += u'/' + part;
        const QByteArray name = QFile::encodeName(path);
        // EEXIST also comes back when a plain file has the name; a later mkdir or the stat below
        // catches that.
        if (::mkdir(name.constData(), 0700) == 0 || errno == EEXIST)
            continue;
        error = errno;
        failed = path;
        return false;
    }
    struct stat st {};
    if (::stat(QFile::encodeName(dir).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = ENOTDIR;
        failed = dir;
        return false;
    }
    // Mode 0755 & 077 leaves 055, so a directory of this user's that was open to others is
    // narrowed to 0700; one owned by somebody else keeps its mode.
    if (st.st_uid == ::geteuid() && (st.st_mode & 077) != 0)
        ::chmod(QFile::encodeName(dir).constData(), 0700);
    return true;
}

void prune(const QString &dir)
{
    static const QRegularExpression name_pattern(QStringLiteral("^tolvik-\\d{4}-\\d{2}-\\d{2}\\.json$"));
    QStringList copies;
    for (const QString &name : QDir(dir).entryList(QDir::Files | QDir::Hidden)) {
        if (name_pattern.match(name).hasMatch())
            copies << name;
    }
    // The date in the name orders them.
    std::sort(copies.begin(), copies.end(), std::greater<>());
    // Newest first, so with 16 copies indexes 14 and 15, the two oldest, are removed.
    for (qsizetype i = BACKUPS_KEPT; i < copies.size(); ++i)
        QFile::remove(dir + u'/' + copies[i]);
}

} // namespace

QString backup_dir()
{
    if (!backup_dir_override().isEmpty())
        return backup_dir_override();
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    // An unset variable gives an empty string, which is not absolute either, so both cases fall
    // back to the home directory.
    if (!QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(base) + QStringLiteral("/tolvik/backups");
}

void set_backup_dir(const QString &dir)
{
    backup_dir_override() = dir;
    ++g_place;
}

std::optional<BackupPlan> backup_due()
{
    const QDate day = today();
    const unsigned long long place = g_place;
    {
        Tried &t = tried();
        const std::lock_guard guard(t.lock);
        // place starts at 0 and g_place at 1, so nothing matches before the first attempt.
        if (t.day == day && t.place == place)
            return std::nullopt;
    }
    return BackupPlan{backup_dir(), day.toString(Qt::ISODate), place};
}

void daily_backup(const file_io::Pieces &text)
{
    if (const std::optional<BackupPlan> plan = backup_due())
        keep_backup(*plan, text);
}

void keep_backup(const BackupPlan &plan, const file_io::Pieces &text)
{
    const QString &dir = plan.dir;
    const QString &date = plan.date;
    {
        Tried &t = tried();
        const std::lock_guard guard(t.lock);
        // Two writes may both get a plan before either is kept; this key lets only the first go
        // on.
        const QString key = dir + u'|' + date;
        if (t.key == key)
            return;
        t.key = key;
        t.day = QDate::fromString(date, Qt::ISODate);
        t.place = plan.place;
    }
    const QString target = dir + QStringLiteral("/tolvik-") + date + QStringLiteral(".json");
    // An earlier run made today's copy already.
    if (QFileInfo::exists(target))
        return;
    int error = 0;
    QString failed;
    if (!make_private_dirs(dir, error, failed)) {
        report_failure(error, failed);
        return;
    }
    std::string temp;
    // The temporary is made in the same directory, so the rename below stays on one file system
    // and the dated name never shows a half-written copy.
    if (!file_io::write_temporary(QFile::encodeName(dir).toStdString(), text, temp, error)) {
        report_failure(error, QFile::decodeName(QByteArray::fromStdString(temp)));
        return;
    }
    const QByteArray name = QFile::encodeName(target);
    if (::rename(temp.c_str(), name.constData()) != 0) {
        error = errno;
        ::unlink(temp.c_str());
        report_failure(error, target);
        return;
    }
    // Reached only once the new copy is in place, so a failed attempt deletes no older one.
    prune(dir);
}

} // namespace store
