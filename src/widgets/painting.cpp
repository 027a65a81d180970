#include "widgets/painting.h"

#include "widgets/fonts.h"

#include <QLabel>
#include <QPalette>
#include <QWidget>

namespace ui {

void paint(QWidget *widget, const QString &background, const QString &foreground)
{
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Window, QColor(background));
    if (!foreground.isEmpty())
        pal.setColor(QPalette::WindowText, QColor(foreground));
    widget->setPalette(pal);
    widget->setAutoFillBackground(true);
}

QLabel *make_label(const QString &text, int point_size, bool bold, const QString &fg, const QString &bg,
                   QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(font(point_size, bold));
    paint(label, bg, fg);
    return label;
}

} // namespace ui
