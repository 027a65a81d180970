#pragma once

#include <QString>

class QLabel;
class QPalette;
class QMenu;
class QScrollBar;
class QWidget;

namespace ui {

// Fills the widget with `background` and, when given, writes its text in `foreground`.
void paint(QWidget *widget, const QString &background, const QString &foreground = {});

// The same for the parts of a window that sets every colour of its parts itself whenever one changes (a note):
// the part keeps every role of the palette it has now, and parts of the same colours in every window share one
// palette instead of each holding a copy of all its roles.
void paint_fixed(QWidget *widget, const QString &background, const QString &foreground = {});
// Gives `widget` `palette`, every role of it, shared with the other widgets given the same colours this way.
void set_fixed_palette(QWidget *widget, const QPalette &palette);

// A label in the controls' font and the given colours.
QLabel *make_label(const QString &text, int point_size, bool bold, const QString &fg, const QString &bg,
                   QWidget *parent);

// The dark windows' scroll bar and drop-down menu; the toolkit's own are light and a shade off.
void dark_scroll_bar(QScrollBar *bar);
void dark_menu(QMenu *menu);

} // namespace ui
