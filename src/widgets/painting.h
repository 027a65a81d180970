#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace ui {

// Fills the widget with `background` and, when given, writes its text in `foreground`.
void paint(QWidget *widget, const QString &background, const QString &foreground = {});

// A label in the controls' font and the given colours.
QLabel *make_label(const QString &text, int point_size, bool bold, const QString &fg, const QString &bg,
                   QWidget *parent);

} // namespace ui
