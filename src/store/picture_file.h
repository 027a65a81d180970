#pragma once

#include <QImage>
#include <QString>

namespace store {

struct LoadedPicture {
    QImage image; // ARGB32_Premultiplied at its display size; null on failure
    QString error; // why it failed, worded like the system's own messages
};

// Decodes the picture a token names and scales it to its display size. Only a regular file is ever opened, and
// without blocking, so a FIFO or a device named in a note cannot hang the application; the image reader's
// allocation limit stays in force.
LoadedPicture load_picture(const QString &path);

} // namespace store
