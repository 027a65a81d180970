/*
 * Styles the note's selected text with bold, a font size or a colour, and puts or removes a bullet
 * on a line. The styling actions share one path: a named style is configured on the editor's style
 * table, its name is added to a range of document positions, and save() follows. Configuring comes
 * first because the table drops names it does not know. The bullet action edits the text itself,
 * so it recaptures text_content before saving.
 */
#include "note/sticky_note.h"

#include "note/note_editor.h"
#include "store/text_rules.h"
#include "widgets/dialogs.h"

#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>

// Values left out come from the editor's own font. Configuring a tag again also re-derives the
// text already carrying it, so a changed font_size can reach earlier bold text too.
void StickyNote::_ensure_tag_font(const QString &tag, std::optional<int> size, std::optional<QFont::Weight> weight,
                                  std::optional<bool> italic)
{
    const QFont base = text_widget->font();
    QFont font(base.family(), size.value_or(base.pointSize()), weight.value_or(QFont::Weight(base.weight())),
               italic.value_or(base.italic()));
    text_widget->styles().configure_font(tag, font);
}

void StickyNote::toggle_bold()
{
    const QTextCursor cursor = text_widget->textCursor();
    if (!cursor.hasSelection())
        return;
    const int from = cursor.selectionStart();
    const int to = cursor.selectionEnd();
    TextStyles &styles = text_widget->styles();
    // The first selected character decides for the whole selection: if it is bold, bold is taken
    // off throughout, even where only part had it.
    if (styles.styles_at(from).contains(QStringLiteral("bold"))) {
        styles.remove(from, to, QStringLiteral("bold"));
    } else {
        _ensure_tag_font(QStringLiteral("bold"), font_size, QFont::Bold);
        styles.add(from, to, QStringLiteral("bold"));
    }
    save();
}

void StickyNote::apply_font_size_to_selection(int size)
{
    const QTextCursor cursor = text_widget->textCursor();
    int from = cursor.selectionStart();
    int to = cursor.selectionEnd();
    if (!cursor.hasSelection()) {
        const QTextBlock block = cursor.block();
        // word_at counts within the line. With a block starting at 100 and the caret at 105 in
        // "foo bar", it gets 5 and returns [4, 7), which becomes 104 to 107.
        const auto [start, end] = text_styles::word_at(block.text(), cursor.position() - block.position());
        from = block.position() + start;
        to = block.position() + end;
    }
    const QString name = QStringLiteral("size_") + QString::number(size);
    _ensure_tag_font(name, size);
    text_widget->styles().add(from, to, name);
    save();
}

void StickyNote::choose_text_color()
{
    const QPointer<StickyNote> alive(this);
    const std::optional<QString> color = dialogs::choose_color(this);
    // The window may have gone while the chooser was open (the application shut down meanwhile).
    if (!alive || !color)
        return;
    const QTextCursor cursor = text_widget->textCursor();
    if (!cursor.hasSelection())
        return;
    const QString name = QStringLiteral("color_") + QString(*color).remove(u'#');
    TextStyles &styles = text_widget->styles();
    styles.configure_color(name, QColor(*color));
    styles.add(cursor.selectionStart(), cursor.selectionEnd(), name);
    save();
}

void StickyNote::toggle_bullet()
{
    static const QString BULLET = QStringLiteral("• ");
    const QTextCursor cursor = text_widget->textCursor();
    const QTextBlock block = text_widget->document()->findBlock(cursor.selectionStart());
    const QString line = block.text();
    int lead = 0;
    while (lead < line.size() && store::is_space(line.at(lead).unicode()))
        ++lead;
    // The line is edited where it stands, so that it keeps its styles and pictures.
    QTextCursor edit(text_widget->document());
    if (line.mid(lead).startsWith(u'•')) {
        const int at = static_cast<int>(line.indexOf(BULLET));
        if (at >= 0) {
            edit.setPosition(block.position() + at);
            edit.setPosition(block.position() + at + static_cast<int>(BULLET.size()), QTextCursor::KeepAnchor);
            edit.removeSelectedText();
        }
    } else {
        edit.setPosition(block.position());
        // The empty format keeps the bullet from taking on the styles of the text beside it.
        edit.insertText(BULLET, QTextCharFormat());
    }
    text_content = text_widget->captured_text();
    save();
}
