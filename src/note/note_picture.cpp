/*
 * Each picture is a character format holding its path and image as custom properties. format()
 * fills them in, and the handler reads them back when the layout measures or paints. install() has
 * to run on a document before its pictures can show.
 */
#include "note/note_picture.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextDocument>

namespace note_picture {

QTextCharFormat format(const QString &path, const QImage &image)
{
    QTextCharFormat format;
    format.setObjectType(OBJECT_TYPE);
    format.setProperty(PATH_PROPERTY, path);
    if (!image.isNull())
        format.setProperty(IMAGE_PROPERTY, image);
    return format;
}

bool is_picture(const QTextFormat &format)
{
    return format.objectType() == OBJECT_TYPE;
}

QString path_of(const QTextFormat &format)
{
    return format.property(PATH_PROPERTY).toString();
}

QImage image_of(const QTextFormat &format)
{
    return format.property(IMAGE_PROPERTY).value<QImage>();
}

QTextCharFormat without_picture(QTextCharFormat format)
{
    // Another kind of inline object keeps its type; only this one is cleared.
    if (format.objectType() == OBJECT_TYPE)
        format.clearProperty(QTextFormat::ObjectType);
    format.clearProperty(PATH_PROPERTY);
    format.clearProperty(IMAGE_PROPERTY);
    return format;
}

bool carries_picture(const QTextFormat &format)
{
    // A leftover property counts even when the object type is gone.
    return format.hasProperty(PATH_PROPERTY) || format.hasProperty(IMAGE_PROPERTY) || is_picture(format);
}

Handler::Handler(QObject *parent)
    : QObject(parent)
{
}

QSizeF Handler::intrinsicSize(QTextDocument *, int, const QTextFormat &format)
{
    const QImage image = image_of(format);
    // An image of 200 x 100 pixels at ratio 2 takes up 100 x 50.
    return image.isNull() ? QSizeF(0, 0) : QSizeF(image.size()) / image.devicePixelRatio();
}

void Handler::drawObject(QPainter *painter, const QRectF &rect, QTextDocument *, int, const QTextFormat &format)
{
    const QImage image = image_of(format);
    if (!image.isNull())
        painter->drawImage(rect, image);
}

void install(QTextDocument *document)
{
    // The layout does not own its handlers, so the document, as parent, deletes this one.
    document->documentLayout()->registerHandler(OBJECT_TYPE, new Handler(document));
}

} // namespace note_picture
