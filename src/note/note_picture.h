#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QTextCharFormat>
#include <QTextObjectInterface>

class QTextDocument;

// A picture in a note's editor together with its image token: one inline object, one editor position, carrying the
// token's path. It draws the picture, or nothing at all (0 x 0) when the file could not be shown; either way the
// token is hidden and the text capture writes it back as "[IMAGE:<path>]".
namespace note_picture {

inline constexpr int OBJECT_TYPE = QTextFormat::UserObject + 1;
inline constexpr int PATH_PROPERTY = QTextFormat::UserProperty + 2;
inline constexpr int IMAGE_PROPERTY = QTextFormat::UserProperty + 3;

// The format of the object character for `path`; `image` may be null (nothing shown).
QTextCharFormat format(const QString &path, const QImage &image);
bool is_picture(const QTextFormat &format);
QString path_of(const QTextFormat &format);
QImage image_of(const QTextFormat &format);
// What text typed next to a picture takes from it: everything but the picture.
QTextCharFormat without_picture(QTextCharFormat format);
// Whether a format carries anything of a picture (text typed after one would, in Qt's own handling).
bool carries_picture(const QTextFormat &format);

// Draws the pictures of one document; registered with the document's layout.
class Handler : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    explicit Handler(QObject *parent = nullptr);
    QSizeF intrinsicSize(QTextDocument *document, int position, const QTextFormat &format) override;
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *document, int position,
                    const QTextFormat &format) override;
};

void install(QTextDocument *document);

} // namespace note_picture
