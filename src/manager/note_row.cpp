/*
 * Paints one note as two cut lines of text on its colour, with a child label for the trash glyph.
 * show_note lets the same widget take on another note and compares each drawn value with what it
 * holds, so that an unchanged row is not repainted. The space for text is measured back from the
 * glyph's position, which resizeEvent sets, so the cutting follows the row's width. Presses leave
 * as signals without an id; the receiver reads note_id from the row.
 */
#include "manager/note_row.h"

#include "store/note_list.h"
#include "store/note_record.h"
#include "widgets/fonts.h"
#include "widgets/glyph_label.h"
#include "widgets/glyphs.h"
#include "widgets/tooltip.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int PAD_X = 8;
constexpr int PAD_Y = 6;
// Space kept between the end of the cut lines and the trash glyph.
constexpr int GLYPH_GAP = 4;

// Fonts and line heights are the same for every row; they are worked out once.
struct RowFonts {
    QFont title = ui::font(10, true);
    QFont preview = ui::font(8);
    QFont glyph = ui::font(10);
    int title_height = QFontMetrics(title).height() + 2;
    int preview_height = QFontMetrics(preview).height() + 2;
};

// Built at the first call and not at program start, because fonts and their metrics need the
// application object to exist.
const RowFonts &fonts()
{
    static const RowFonts f;
    return f;
}

} // namespace

NoteRow::NoteRow(const QString &note_id, const QString &title_line, const QString &preview,
                 const QString &color_name, QWidget *parent)
    : QWidget(parent)
    , note_id(note_id)
    , title_line(title_line)
    , preview(preview)
{
    setObjectName(QStringLiteral("list_row"));
    // Qt no longer clears the background first, so paintEvent has to fill the whole rectangle
    // before it draws the text.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(title_line);
    setAccessibleDescription(preview);

    del_btn = new GlyphLabel(QStringLiteral("🗑"), this);
    del_btn->setObjectName(QStringLiteral("del_btn"));
    del_btn->setFont(fonts().glyph);
    del_btn->setAlignment(Qt::AlignCenter);
    del_btn->setAutoFillBackground(true);
    del_btn->setCursor(Qt::PointingHandCursor);
    del_btn->setAccessibleName(QStringLiteral("휴지통으로 이동"));
    del_btn->resize(del_btn->sizeHint());
    new ToolTip(del_btn, QStringLiteral("휴지통으로 이동"));
    connect(del_btn, &GlyphLabel::pressed, this, &NoteRow::trash_requested);
    // Comes after the glyph is made, since it writes into the glyph's palette.
    _set_colours(color_name);
}

void NoteRow::_set_colours(const QString &color_name)
{
    _color_name = color_name;
    const store::PaletteEntry &colors = store::palette_lookup(color_name);
    _bg = QColor(colors.bg);
    _fg = QColor(colors.text);
    QPalette pal = del_btn->palette();
    pal.setColor(QPalette::Window, _bg);
    pal.setColor(QPalette::WindowText, _fg);
    del_btn->setPalette(pal);
}

void NoteRow::show_note(const QString &note_id, const QString &title_line, const QString &preview,
                        const QString &color_name)
{
    // The id is not drawn, so a new id alone causes no repaint; it still has to change here, or
    // the next press would name the previous note.
    this->note_id = note_id;
    bool changed = false;
    if (color_name != _color_name) {
        _set_colours(color_name);
        changed = true;
    }
    if (title_line != this->title_line) {
        this->title_line = title_line;
        setAccessibleName(title_line);
        changed = true;
    }
    if (preview != this->preview) {
        this->preview = preview;
        setAccessibleDescription(preview);
        changed = true;
    }
    if (changed)
        update();
}

int NoteRow::row_height()
{
    // With line heights of 18 and 15 this gives 6 + 18 + 15 + 6 = 45.
    return PAD_Y + fonts().title_height + fonts().preview_height + PAD_Y;
}

void NoteRow::resizeEvent(QResizeEvent *)
{
    // On top of the two lines, its right edge 8 px in and its centre on the row's centre.
    del_btn->move(width() - PAD_X - del_btn->width(), (height() - del_btn->height()) / 2);
}

int NoteRow::_text_width() const
{
    // In a row 300 wide with a glyph 20 wide, the glyph starts at 272 and the text gets 272 - 4 -
    // 8 = 260, so it ends at 268.
    return del_btn->x() - GLYPH_GAP - PAD_X;
}

QString NoteRow::shown_title() const
{
    const int width = _text_width();
    const QFont &font = fonts().title;
    // An open note is always marked: a long title gives way before the marker, which is never cut.
    if (title_line.endsWith(store::OPEN_MARKER) && ui::text_width(font, title_line) > width) {
        // With 260 px to fill and a marker 30 wide, the title is cut to 230 and the marker is put
        // back whole.
        const QString title = title_line.chopped(store::OPEN_MARKER.size());
        return ui::elided(font, title, width - ui::text_width(font, store::OPEN_MARKER)) + store::OPEN_MARKER;
    }
    return ui::elided(font, title_line, width);
}

QString NoteRow::shown_preview() const
{
    return ui::elided(fonts().preview, preview, _text_width());
}

void NoteRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), _bg);
    const int text_width = _text_width();
    const int flags = Qt::AlignLeft | Qt::AlignVCenter;
    ui::draw_text(painter, QRect(PAD_X, PAD_Y, text_width, fonts().title_height), flags, shown_title(),
                  fonts().title, _fg);
    ui::draw_text(painter, QRect(PAD_X, PAD_Y + fonts().title_height, text_width, fonts().preview_height), flags,
                  shown_preview(), fonts().preview, _fg);
}

void NoteRow::mousePressEvent(QMouseEvent *event)
{
    // Other buttons are accepted as well, so a right press does not travel on to the parent
    // widget.
    event->accept();
    if (event->button() == Qt::LeftButton)
        emit open_requested();
}
