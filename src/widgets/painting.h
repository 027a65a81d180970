#pragma once

#include <QString>

class QLabel;
class QMenu;
class QScrollBar;
class QWidget;

namespace ui {

// Fills the widget with `background` and, when given, writes its text in `foreground`.
void paint(QWidget *widget, const QString &background, const QString &foreground = {});

// A label in the controls' font and the given colours.
QLabel *make_label(const QString &text, int point_size, bool bold, const QString &fg, const QString &bg,
                   QWidget *parent);

// The dark windows' scroll bar and drop-down menu; the toolkit's own are light and a shade off.
void dark_scroll_bar(QScrollBar *bar);
void dark_menu(QMenu *menu);

} // namespace ui
