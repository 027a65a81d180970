/*
 * Colours widgets through their palettes, and dark scroll bars and menus through style sheets.
 * paint() sets just the roles it is given, while paint_fixed() completes a copy of the widget's
 * palette and passes it to set_fixed_palette(), which pins every role and reuses an equal palette
 * from a table kept for the whole run.
 */
#include "widgets/painting.h"

#include "widgets/fonts.h"

#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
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
    // A child widget normally lets its parent show through; without this the Window colour set
    // above would not be painted.
    widget->setAutoFillBackground(true);
}

void paint_fixed(QWidget *widget, const QString &background, const QString &foreground)
{
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Window, QColor(background));
    if (!foreground.isEmpty())
        pal.setColor(QPalette::WindowText, QColor(foreground));
    set_fixed_palette(widget, pal);
    widget->setAutoFillBackground(true);
}

void set_fixed_palette(QWidget *widget, const QPalette &palette)
{
    // A palette that leaves some role to the parent is copied whole into each widget it is set on; one that
    // resolves every role is shared as it is.
    QPalette fixed = palette;
    // Sets every bit of the mask, so all roles count as the widget's own and later changes to the
    // parent's palette no longer reach it.
    fixed.setResolveMask(~QPalette::ResolveMask(0));
    static QHash<QRgb, QList<QPalette>> known;
    // Grouped by background, so the full comparison runs only against palettes that share it.
    QList<QPalette> &same_window = known[fixed.color(QPalette::Window).rgba()];
    for (const QPalette &candidate : std::as_const(same_window)) {
        if (candidate == fixed) {
            widget->setPalette(candidate);
            return;
        }
    }
    // A handful of note colours in practice; a theme changed now and then must not grow it for good.
    if (same_window.size() >= 16)
        same_window.clear();
    // Palettes are implicitly shared, so clearing the list takes nothing from widgets that already
    // use one; it only ends the reuse.
    same_window.append(fixed);
    widget->setPalette(fixed);
}

QLabel *make_label(const QString &text, int point_size, bool bold, const QString &fg, const QString &bg,
                   QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(font(point_size, bold));
    paint(label, bg, fg);
    return label;
}

void dark_scroll_bar(QScrollBar *bar)
{
    // Line buttons of zero height remove the arrows, and the minimum height keeps the handle easy
    // to grab in long content.
    bar->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: #252526; margin: 0; border: none; }"
        "QScrollBar::handle:vertical { background: #5a5a5e; min-height: 24px; margin: 2px; border-radius: 3px; }"
        "QScrollBar::handle:vertical:hover, QScrollBar::handle:vertical:pressed { background: #7a7a7e; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; border: none; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));
}

void dark_menu(QMenu *menu)
{
    // The indicator covers 6 to 16 px from the left, inside the 22 px of padding, so it does not
    // touch the item's text.
    menu->setStyleSheet(QStringLiteral(
        "QMenu { background-color: #3c3c3c; color: white; border: 1px solid #505050; padding: 2px 0; }"
        "QMenu::item { background-color: transparent; padding: 3px 16px 3px 22px; }"
        "QMenu::item:selected { background-color: #505050; color: white; }"
        "QMenu::indicator { width: 10px; height: 10px; left: 6px; }"
        "QMenu::indicator:checked { background-color: white; border-radius: 5px; }"));
}

} // namespace ui
