// Any bytes as a picture file: decoding stays within the reader's limits, and a picture that comes out is at its
// display size (at most 300 pixels wide, the height scaled with it).
#include "store/picture_file.h"
#include "store/picture_rules.h"

#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

namespace {
QTemporaryDir *g_dir = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Image format plug-ins are found through the application object.
    static QCoreApplication application(*argc, *argv);
    static QTemporaryDir dir;
    g_dir = &dir;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString path = g_dir->path() + QStringLiteral("/picture");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    const store::LoadedPicture picture = store::load_picture(path);
    if (picture.image.isNull()) {
        if (picture.error.isEmpty())
            std::abort();
        return 0;
    }
    const QSize shown = picture.image.size();
    if (shown.width() <= 0 || shown.height() <= 0 || shown.width() > store::PICTURE_MAX_WIDTH)
        std::abort();
    QImageReader reader(path);
    const QImage decoded = reader.read();
    if (decoded.isNull() || store::display_size(decoded.size()) != shown)
        std::abort();
    return 0;
}
