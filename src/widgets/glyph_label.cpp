/*
 * Paints a label and a line edit through the ui text routines, so that their symbols appear as
 * pictures in the text colour. The label takes its size hints from the full text but paints what
 * shown_text() returns, which may be cut. The line edit paints itself only while it is without
 * focus and its text holds a glyph.
 */
#include "widgets/glyph_label.h"

#include "widgets/glyphs.h"

#include <QPainter>
#include <algorithm>

void SymbolLabel::set_elided(bool elided)
{
    _elided = elided;
    update();
}

QString SymbolLabel::shown_text() const
{
    return _elided ? ui::elided(font(), text(), contentsRect().width() - 2 * margin()) : text();
}

QSize SymbolLabel::sizeHint() const
{
    // Measured from the full text even while eliding, so a layout with room to spare can give a
    // cut label its whole width back.
    const QMargins m = contentsMargins();
    return ui::text_size(font(), text()) + QSize(m.left() + m.right() + 2 * margin(), m.top() + m.bottom() + 2 * margin());
}

QSize SymbolLabel::minimumSizeHint() const
{
    // Under the Ignored policy a layout may squeeze the width to nothing, but the line keeps its
    // height.
    return sizePolicy().horizontalPolicy() == QSizePolicy::Ignored ? QSize(0, sizeHint().height()) : sizeHint();
}

void SymbolLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect area = contentsRect().marginsRemoved(QMargins(margin(), margin(), margin(), margin()));
    ui::draw_text(painter, area, static_cast<int>(alignment()), shown_text(), font(),
                  palette().color(QPalette::WindowText));
}

void SymbolLineEdit::paintEvent(QPaintEvent *event)
{
    const QList<ui::TextRun> runs = ui::split_runs(text());
    const bool has_glyph = std::any_of(runs.begin(), runs.end(), [](const ui::TextRun &run) { return run.glyph; });
    if (hasFocus() || !has_glyph) {
        QLineEdit::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Base));
    // The line edit's own text area: its contents, its text margins and two pixels on each side.
    const QRect area = contentsRect().marginsRemoved(textMargins()).adjusted(2, 0, -2, 0);
    ui::draw_text(painter, area, Qt::AlignLeft | Qt::AlignVCenter, ui::elided(font(), text(), area.width()), font(),
                  palette().color(QPalette::Text));
}
