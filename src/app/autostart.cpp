/*
 * Turns start at login on and off by writing or deleting one desktop entry, with no other state
 * kept. Switching on passes the running program's path through exec_value for escaping, then
 * through entry_text for the file body, and the old file is replaced only once the new one is
 * complete. Failures come back as text, and an empty text means success.
 */
#include "app/autostart.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace autostart {

namespace {

QString errno_text(int error, const QString &path)
{
    // The last two markers are filled in one call, so a path that itself contains something like
    // %2 is not expanded again.
    return QStringLiteral("[Errno %1] %2: '%3'").arg(error).arg(QString::fromLocal8Bit(std::strerror(error)), path);
}

} // namespace

QString file_path()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return QDir::cleanPath(config) + QStringLiteral("/autostart/tolvik.desktop");
}

bool enabled()
{
    return QFileInfo(file_path()).isFile();
}

QString set_enabled(bool on)
{
    const QString path = file_path();
    if (!on) {
        // exists() follows links and is false for a dangling one, so isSymLink() makes sure that
        // such a link is removed too. An entry that is already gone counts as success, here and
        // through ENOENT below.
        if (!QFileInfo(path).exists() && !QFileInfo(path).isSymLink())
            return {};
        if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
            return errno_text(errno, path);
        return {};
    }
    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(dir))
        return errno_text(errno ? errno : EACCES, dir);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString() + QStringLiteral(": '") + path + u'\'';
    // The result of write() needs no check: QSaveFile remembers a failed write, and commit() then
    // fails and leaves any earlier entry as it was.
    file.write(entry_text(exec_value(QCoreApplication::applicationFilePath())).toUtf8());
    if (!file.commit())
        return file.errorString() + QStringLiteral(": '") + path + u'\'';
    return {};
}

QString exec_value(const QString &program)
{
    const QString name = QFileInfo(program).fileName();
    const QString found = QStandardPaths::findExecutable(name);
    if (!found.isEmpty() && QFileInfo(found).canonicalFilePath() == QFileInfo(program).canonicalFilePath())
        return name;
    // Quoting rules of the Exec key, then the escapes of any string value on top of them.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    const bool needs_quotes = std::any_of(program.begin(), program.end(), [](QChar c) { return reserved.contains(c); });
    QString argument;
    // For example, /opt/$x/tolvik needs quotes because of its dollar sign. This loop gives
    // /opt/\$x/tolvik, the quotes go around that, and the last loop doubles the backslash, so the
    // file holds "/opt/\\$x/tolvik".
    for (const QChar c : program) {
        if (needs_quotes && (c == u'"' || c == u'`' || c == u'$' || c == u'\\'))
            argument += u'\\';
        argument += c;
    }
    // A single percent sign would begin a field code in an Exec value, so it is doubled whether or
    // not the path is quoted.
    argument.replace(u'%', QStringLiteral("%%"));
    if (needs_quotes)
        argument = u'"' + argument + u'"';
    QString value;
    for (const QChar c : argument) {
        if (c == u'\\')
            value += QStringLiteral("\\\\");
        else if (c == u'\n')
            value += QStringLiteral("\\n");
        else if (c == u'\t')
            value += QStringLiteral("\\t");
        else
            value += c;
    }
    return value;
}

QString entry_text(const QString &exec)
{
    // arg() does not rescan what it inserts, so a doubled percent sign in exec reaches the file
    // intact.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Tolvik\n"
                          "Name[ko]=Tolvik 메모\n"
                          "Comment=Coloured sticky notes on the desktop\n"
                          "Comment[ko]=바탕 화면에 붙이는 색색의 메모\n"
                          "Exec=%1\n"
                          "Icon=tolvik\n"
                          "Terminal=false\n")
        .arg(exec);
}

} // namespace autostart
