/*
 * Turns a path into either a picture at display size or an error text with a null image. The path
 * is checked by name, opened without waiting, checked again through the descriptor, and only then
 * given to Qt to decode. display_size then picks the final size, and the decoded picture is
 * converted or resampled to it.
 */
#include "store/picture_file.h"

#include "store/picture_rules.h"
#include "store/resample.h"

#include <QFile>
#include <QImageReader>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

namespace {

QString quoted(const QString &path)
{
    return u'\'' + path + u'\'';
}

QString os_error(int error, const QString &path)
{
    return QStringLiteral("[Errno %1] %2: %3").arg(error).arg(QString::fromLocal8Bit(std::strerror(error)), quoted(path));
}

LoadedPicture failure(QString error)
{
    return {QImage(), std::move(error)};
}

} // namespace

LoadedPicture load_picture(const QString &path)
{
    if (path.isEmpty())
        return failure(os_error(ENOENT, path));
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::stat(name.constData(), &info) != 0)
        return failure(os_error(errno, path));
    if (S_ISDIR(info.st_mode))
        return failure(os_error(EISDIR, path));
    if (!S_ISREG(info.st_mode))
        return failure(QStringLiteral("not a regular file: %1").arg(quoted(path)));
    // The name may have changed between the look and the opening: the opening must not wait either, and what it
    // opened is looked at again.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return failure(os_error(errno, path));
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return failure(QStringLiteral("not a regular file: %1").arg(quoted(path)));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Declared before the reader, which keeps a pointer to it and so must be destroyed first. Once
    // the open succeeds, AutoCloseHandle closes the descriptor on every later return; up to then
    // each failure closes it by hand.
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return failure(file.errorString());
    }
    QImageReader reader(&file);
    const QImage decoded = reader.read();
    if (decoded.isNull())
        return failure(QStringLiteral("cannot identify image file %1 (%2)").arg(quoted(path), reader.errorString()));
    // A very flat picture decodes and still fails here: 4000 by 10 scales to a height of 0.75,
    // which truncates to 0.
    const std::optional<QSize> size = display_size(decoded.size());
    if (!size)
        return failure(QStringLiteral("height and width must be > 0"));
    // The sizes differ only for pictures wider than PICTURE_MAX_WIDTH; the others just change
    // pixel format.
    QImage shown = *size == decoded.size() ? decoded.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                           : resample(decoded, *size);
    if (shown.isNull())
        return failure(QStringLiteral("cannot allocate the picture of %1").arg(quoted(path)));
    return {shown, {}};
}

} // namespace store
