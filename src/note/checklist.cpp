#include "note/checklist.h"

#include "note/note_picture.h"
#include "note/text_styles.h"
#include "store/note_markdown.h"
#include "store/text_rules.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>

namespace {

// Draws done items: the box dimmed, the item's words struck through and dimmed. Only the layout carries this.
class DoneLook : public QSyntaxHighlighter {
public:
    DoneLook(QTextEdit *editor) : QSyntaxHighlighter(editor->document()), _editor(editor) {}

protected:
    void highlightBlock(const QString &text) override
    {
        const int box = store::checklist_box_at(text);
        if (box < 0 || text.at(box) != store::DONE_BOX)
            return;
        QColor dim = _editor->palette().color(QPalette::Text);
        dim.setAlphaF(0.5);
        QTextCharFormat look;
        look.setForeground(dim);
        setFormat(box, 2, look);
        look.setFontStrikeOut(true);
        setFormat(box + 2, int(text.size()) - box - 2, look);
    }

private:
    QTextEdit *_editor;
};

bool is_enter(const QKeyEvent *event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

} // namespace

Checklist::Checklist(QTextEdit *editor)
    : QObject(editor), _editor(editor)
{
    editor->installEventFilter(this);
    connect(editor->document(), &QTextDocument::contentsChange, this, &Checklist::_look_for_done_items);
    connect(editor, &QTextEdit::cursorPositionChanged, this, &Checklist::_describe_current_line);
    connect(editor, &QTextEdit::textChanged, this, &Checklist::_describe_current_line);
}

QString Checklist::box_state(const QString &line)
{
    const int box = store::checklist_box_at(line);
    if (box < 0)
        return {};
    return line.at(box) == store::DONE_BOX ? QStringLiteral("완료") : QStringLiteral("미완료");
}

void Checklist::_describe_current_line()
{
    // The start of the line is enough, and a long line is not copied whole at every key.
    const QTextBlock block = _editor->textCursor().block();
    QString start;
    const int length = std::min(block.length() - 1, 64);
    for (int i = 0; i < length; ++i)
        start += _editor->document()->characterAt(block.position() + i);
    const QString state = box_state(start);
    if (_editor->accessibleDescription() != state)
        _editor->setAccessibleDescription(state);
}

void Checklist::draw_done_items()
{
    if (_look)
        return;
    _look = new DoneLook(_editor);
    _look->rehighlight();
}

void Checklist::_look_for_done_items(int position, int, int added)
{
    if (_look)
        return;
    for (int i = position; i < position + added; ++i) {
        if (_editor->document()->characterAt(i) == store::DONE_BOX) {
            // Not from inside the document's own change report: the highlighter reformats the layout.
            QMetaObject::invokeMethod(this, &Checklist::draw_done_items, Qt::QueuedConnection);
            return;
        }
    }
}

bool Checklist::eventFilter(QObject *watched, QEvent *event)
{
    // The dimmed colour follows the note's text colour.
    if (_look && watched == _editor
        && (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange))
        _look->rehighlight();
    return false;
}

bool Checklist::toggle(const QTextBlock &block)
{
    const QString line = block.text();
    const int box = store::checklist_box_at(line);
    if (box < 0)
        return false;
    const int at = block.position() + box;
    const QChar other = line.at(box) == store::DONE_BOX ? QChar(store::OPEN_BOX) : QChar(store::DONE_BOX);
    // The caret stays where it was, whatever the replacement does to cursors beside it.
    const QTextCursor before = _editor->textCursor();
    const int anchor = before.anchor();
    const int position = before.position();
    // The new box goes in before the old one goes: an edit block ending in an insertion would take in the
    // typing that follows it, and one undo would then take back both.
    QTextCursor edit(_editor->document());
    edit.setPosition(at);
    const QTextCharFormat format = text_styles::format_at(_editor->document(), at);
    edit.beginEditBlock();
    edit.insertText(QString(other), format);
    edit.setPosition(at + 1);
    edit.setPosition(at + 2, QTextCursor::KeepAnchor);
    edit.removeSelectedText();
    edit.endEditBlock();
    if (other == store::DONE_BOX)
        draw_done_items();
    QTextCursor caret = _editor->textCursor();
    caret.setPosition(anchor);
    caret.setPosition(position, QTextCursor::KeepAnchor);
    _editor->setTextCursor(caret);
    _describe_current_line();
    return true;
}

bool Checklist::key_press(QKeyEvent *event)
{
    if (_editor->isReadOnly() || !is_enter(event))
        return false;
    QTextCursor cursor = _editor->textCursor();
    const QTextBlock block = cursor.block();
    const QString line = block.text();
    const int box = store::checklist_box_at(line);
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::ControlModifier) {
        if (box >= 0)
            return toggle(block);
        // A line that is no item yet becomes one, so that a list can be started from the keyboard alone.
        int lead = 0;
        while (lead < line.size() && store::is_space(line.at(lead).unicode()))
            ++lead;
        QTextCursor edit(_editor->document());
        edit.setPosition(block.position() + lead);
        edit.insertText(store::OPEN_ITEM, note_picture::without_picture(text_styles::format_at(_editor->document(),
                                                                                             block.position() + lead)));
        _describe_current_line();
        return true;
    }
    if (modifiers != Qt::NoModifier || box < 0 || cursor.hasSelection())
        return false;
    const int in_block = cursor.positionInBlock();
    if (in_block < box + 2)
        return false;
    const QTextCharFormat typing = note_picture::without_picture(cursor.charFormat());
    if (store::strip_text(line.mid(box + 2)).isEmpty()) {
        // Enter on an empty item ends the list: the line is left blank, as other editors do.
        QTextCursor edit(_editor->document());
        edit.setPosition(block.position());
        edit.setPosition(block.position() + int(line.size()), QTextCursor::KeepAnchor);
        edit.beginEditBlock();
        edit.removeSelectedText();
        edit.endEditBlock();
        _editor->setTextCursor(edit);
        return true;
    }
    // The next line is an open item, at the same indentation.
    cursor.beginEditBlock();
    cursor.insertText(QStringLiteral("\n"), typing);
    cursor.insertText(line.left(box) + store::OPEN_ITEM, typing);
    cursor.endEditBlock();
    _editor->setTextCursor(cursor);
    _editor->ensureCursorVisible();
    return true;
}

void Checklist::typed(const QString &typed)
{
    if (_editor->isReadOnly() || !typed.endsWith(u' '))
        return;
    const QTextCursor cursor = _editor->textCursor();
    if (cursor.hasSelection())
        return;
    const QTextBlock block = cursor.block();
    const QString before = block.text().left(cursor.positionInBlock());
    int lead = 0;
    while (lead < before.size() && store::is_space(before.at(lead).unicode()))
        ++lead;
    const QString marker = before.mid(lead);
    if (marker != QStringLiteral("[] ") && marker != QStringLiteral("[ ] "))
        return;
    // Its own undo step: an undo right after gives back the "[] " as it was typed.
    // Inserted before the typed marker is removed, as for a tick.
    const int start = block.position() + lead;
    const int length = int(marker.size());
    QTextCursor edit(_editor->document());
    edit.setPosition(start);
    const QTextCharFormat format = text_styles::format_at(_editor->document(), start);
    edit.beginEditBlock();
    edit.insertText(store::OPEN_ITEM, note_picture::without_picture(format));
    const int marker_at = start + int(store::OPEN_ITEM.size());
    edit.setPosition(marker_at);
    edit.setPosition(marker_at + length, QTextCursor::KeepAnchor);
    edit.removeSelectedText();
    edit.endEditBlock();
    _editor->setTextCursor(edit);
    _describe_current_line();
}

bool Checklist::mouse_press(QMouseEvent *event)
{
    if (_editor->isReadOnly() || event->button() != Qt::LeftButton || event->modifiers() != Qt::NoModifier)
        return false;
    const QPoint point = event->position().toPoint();
    const QTextBlock block = _editor->cursorForPosition(point).block();
    const int box = store::checklist_box_at(block.text());
    if (box < 0)
        return false;
    QTextCursor left(_editor->document());
    left.setPosition(block.position() + box);
    QTextCursor right(_editor->document());
    right.setPosition(block.position() + box + 1);
    const QRect start = _editor->cursorRect(left);
    const QRect end = _editor->cursorRect(right);
    // The box's own cell, a little wider for an easy hit; a wrapped box's second line is no box.
    if (start.top() != end.top() || point.y() < start.top() || point.y() > start.bottom() || point.x() < start.left() - 2
        || point.x() > end.left() + 2)
        return false;
    return toggle(block);
}
