#pragma once

#include <QMetaType>
#include <QString>
#include <functional>

class QAbstractButton;

// Borderless buttons whose background follows the pointer. Colours are applied through a style sheet; the
// background currently shown is also kept in the button's "flat_bg" property.
namespace flat_button {

struct Look {
    QString bg;
    QString fg;
    QString pressed_bg;
    QString pressed_fg;
    int point_size = 9;
    bool bold = false;
    int pad_x = 8;
    int pad_y = 3;
};

// Flat, no border, hand cursor, no focus ring.
void apply(QAbstractButton *button, const Look &look);
// Replaces the colours and keeps everything else.
void set_colors(QAbstractButton *button, const QString &bg, const QString &fg, const QString &pressed_bg,
                const QString &pressed_fg);
// Shows `bg` as the background now.
void set_background(QAbstractButton *button, const QString &bg);
QString background(const QAbstractButton *button);

// On entering the background becomes hover(), on leaving rest(); both are asked at the moment of the event.
// With `only_when_enabled` a disabled button keeps whatever background it has.
void add_hover(QAbstractButton *button, std::function<QString()> rest, std::function<QString()> hover,
               bool only_when_enabled);

} // namespace flat_button

Q_DECLARE_METATYPE(flat_button::Look)
