#include "note/note_editor.h"

#include "note/checklist.h"
#include "note/note_picture.h"
#include "store/note_markdown.h"
#include "store/picture_rules.h"

#include <QDropEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextLayout>

namespace {

// What the editor puts on the clipboard: the token text for every other program, and the selection itself,
// pictures and styles included, for a paste back into a note of this process.
class NoteMimeData : public QMimeData {
    Q_OBJECT

public:
    NoteMimeData(const QTextDocumentFragment &fragment, const QTextDocument *source)
        : fragment(fragment)
        , source(const_cast<QTextDocument *>(source))
    {
    }
    const QTextDocumentFragment fragment;
    // Becomes null when the source document is destroyed, so a later document at the same address
    // is not mistaken for it.
    const QPointer<QTextDocument> source;
};

// The stored line break that comes before a block, where it was not a plain line feed. Qt makes one block break
// of "\r\n", "\r", U+2029 and its frame marks alike; the break is written back as stored while its block lasts.
// Kept as block data, not as a block format, because a block split by Enter hands its format on to the new
// block, and the new break is the user's own line feed.
class StoredBreak : public QTextBlockUserData {
public:
    explicit StoredBreak(QString text)
        : text(std::move(text))
    {
    }
    const QString text;
};

// Where a break that Qt's text insertion recognises ends, or -1 when `at` holds none.
qsizetype break_end(const QString &text, qsizetype at)
{
    const char16_t c = text.at(at).unicode();
    if (c == u'\r' && at + 1 < text.size() && text.at(at + 1) == u'\n')
        return at + 2;
    if (c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == 0xFDD0 || c == 0xFDD1)
        return at + 1;
    return -1;
}

} // namespace

NoteEditor::NoteEditor(QWidget *parent)
    : QTextEdit(parent)
    , _styles(document())
    , _checklist(new Checklist(this))
{
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setUndoRedoEnabled(true);
    note_picture::install(document());
    apply_margins();
    _caret_width = cursorWidth();
    setCursorWidth(0);
    connect(this, &QTextEdit::cursorPositionChanged, this, &NoteEditor::_restart_caret);
    connect(document(), &QTextDocument::contentsChanged, this, &NoteEditor::_restart_caret);
}

void NoteEditor::apply_margins()
{
    QTextDocument *doc = document();
    // With the document's own margin at 0, the root frame's margins below are the only ones.
    doc->setDocumentMargin(0);
    QTextFrameFormat format = doc->rootFrame()->frameFormat();
    format.setLeftMargin(10);
    format.setRightMargin(10);
    format.setTopMargin(8);
    format.setBottomMargin(8);
    doc->rootFrame()->setFrameFormat(format);
}

void NoteEditor::set_initial_text(const QString &text)
{
    QString lines;
    lines.reserve(text.size());
    QList<std::pair<int, QString>> breaks; // (line, stored break before it), plain line feeds left out
    int line = 0;
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype end = break_end(text, at);
        if (end < 0) {
            lines += text.at(at++);
            continue;
        }
        ++line;
        if (end - at != 1 || text.at(at) != u'\n')
            breaks.append({line, text.mid(at, end - at)});
        lines += u'\n';
        at = end;
    }
    QTextDocument *doc = document();
    doc->setUndoRedoEnabled(false);
    if (lines.contains(store::DONE_BOX))
        _checklist->draw_done_items();
    setPlainText(lines);
    for (const auto &[number, stored] : std::as_const(breaks))
        doc->findBlockByNumber(number).setUserData(new StoredBreak(stored));
    apply_margins();
    doc->setUndoRedoEnabled(true);
}

QString NoteEditor::captured_text() const
{
    // The count includes the final paragraph separator, which is not part of the note: "ab" counts
    // 3, so the range is 0 to 2.
    return text_between(0, document()->characterCount() - 1);
}

QString NoteEditor::composition() const
{
    const QTextLayout *layout = textCursor().block().layout();
    return layout ? layout->preeditAreaText() : QString();
}

QString NoteEditor::text_between(int from, int to) const
{
    QString text;
    for (QTextBlock block = document()->findBlock(from); block.isValid() && block.position() < to;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int start = std::max(fragment.position(), from);
            const int end = std::min(fragment.position() + fragment.length(), to);
            if (start >= end)
                continue;
            const QString part = fragment.text().mid(start - fragment.position(), end - start);
            const QTextCharFormat format = fragment.charFormat();
            if (!note_picture::is_picture(format)) {
                text += part;
                continue;
            }
            const QString token = store::image_token(note_picture::path_of(format));
            for (const QChar c : part)
                text += c == QChar::ObjectReplacementCharacter ? token : QString(c);
        }
        const int line_break = block.position() + block.length() - 1;
        if (line_break >= from && line_break < to && block.next().isValid()) {
            if (const auto *stored = static_cast<const StoredBreak *>(block.next().userData()))
                text += stored->text;
            else
                text += u'\n';
        }
    }
    return text;
}

void NoteEditor::_leave_picture_format(bool replaces_selection)
{
    QTextCursor cursor = textCursor();
    if (!note_picture::carries_picture(cursor.charFormat()))
        return;
    if (cursor.hasSelection()) {
        // Qt would take the format of the character before the selection's moving end for the replacement.
        if (!replaces_selection)
            return;
        // Removed here and not left to Qt, because a format set while text is selected would go to
        // that text instead of to what is typed next.
        cursor.removeSelectedText();
    }
    cursor.setCharFormat(note_picture::without_picture(cursor.charFormat()));
    // textCursor returns a copy, so the change reaches the editor only through this call.
    setTextCursor(cursor);
}

void NoteEditor::keyPressEvent(QKeyEvent *event)
{
    // Shift+Enter would insert a Unicode line separator; a note's lines are separated by line feeds only.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && (event->modifiers() & Qt::ShiftModifier)) {
        QKeyEvent plain(event->type(), event->key(), event->modifiers() & ~Qt::ShiftModifier, event->text(),
                        event->isAutoRepeat(), event->count());
        keyPressEvent(&plain);
        return;
    }
    // Text typed next to a picture is text: it takes nothing of the picture's format.
    const QString typed = event->text();
    const bool inserts = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter
        || (!typed.isEmpty() && (typed.at(0).isPrint() || typed.at(0) == u'\t')
            && !(event->modifiers() & Qt::ControlModifier));
    if (inserts && !isReadOnly())
        _leave_picture_format(true);
    if (_checklist->key_press(event))
        return;
    QTextEdit::keyPressEvent(event);
    if (!(event->modifiers() & Qt::ControlModifier))
        _checklist->typed(typed);
}

void NoteEditor::inputMethodEvent(QInputMethodEvent *event)
{
    if (!event->commitString().isEmpty() || !event->preeditString().isEmpty())
        _leave_picture_format(!event->commitString().isEmpty());
    // As Qt reads it: at the end of the composing text unless the input method puts it elsewhere or hides it.
    _preedit_cursor = int(event->preeditString().size());
    _preedit_cursor_hidden = false;
    for (const QInputMethodEvent::Attribute &attribute : event->attributes()) {
        if (attribute.type == QInputMethodEvent::Cursor) {
            _preedit_cursor = attribute.start;
            _preedit_cursor_hidden = attribute.length == 0;
        }
    }
    QTextEdit::inputMethodEvent(event);
    if (event->preeditString().isEmpty())
        _checklist->typed(event->commitString());
    _restart_caret();
}

void NoteEditor::mousePressEvent(QMouseEvent *event)
{
    if (_checklist->mouse_press(event))
        return;
    QTextEdit::mousePressEvent(event);
}

void NoteEditor::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Each click on a box ticks it, the second of a quick pair too.
    if (_checklist->mouse_press(event))
        return;
    QTextEdit::mouseDoubleClickEvent(event);
}

QRectF NoteEditor::_caret_place() const
{
    const bool dropping = _drop_position >= 0;
    const int position = dropping ? _drop_position : textCursor().position();
    const QTextBlock block = document()->findBlock(position);
    const QTextLayout *layout = block.isValid() ? block.layout() : nullptr;
    if (!layout || layout->lineCount() == 0)
        return {};
    int at = position - block.position();
    const bool composing = !dropping && !layout->preeditAreaText().isEmpty();
    if (composing) {
        if (_preedit_cursor_hidden)
            return {};
        at = layout->preeditAreaPosition() + _preedit_cursor;
    }
    const QTextLine line = layout->lineForTextPosition(at);
    if (!line.isValid())
        return {};
    // As tall as the letters it follows and standing where they stand, as Qt places its own; beside a picture
    // as tall as the line.
    qreal ascent = line.ascent();
    qreal descent = line.descent();
    QTextCursor cursor = textCursor();
    if (dropping)
        cursor.setPosition(position);
    const QTextCharFormat format = cursor.charFormat();
    if (format.objectType() == QTextFormat::NoObject) {
        const QFontMetricsF metrics(format.font().resolve(document()->defaultFont()));
        ascent = metrics.ascent();
        descent = metrics.descent();
    }
    const QPointF origin = layout->position()
        - QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const qreal x = origin.x() + line.cursorToX(at);
    const qreal y = origin.y() + line.y() + line.ascent() + line.descent() - ascent - descent;
    return QRectF(x, y, _caret_width, ascent + descent);
}

QRectF NoteEditor::_caret_rect() const
{
    if (_drop_position < 0 && !(_caret_on && hasFocus()))
        return {};
    return _caret_place();
}

void NoteEditor::_restart_caret()
{
    // Every move and every edit shows it at once, and it blinks on from there.
    _caret_on = hasFocus();
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (_caret_on && flash >= 2)
        _caret_blink.start(flash / 2, this);
    else
        _caret_blink.stop();
    _update_caret();
}

void NoteEditor::_update_caret()
{
    const QRectF now = _caret_place();
    for (const QRectF &place : {_caret_known, now}) {
        if (!place.isEmpty())
            viewport()->update(place.toAlignedRect().adjusted(-1, -1, 1, 1));
    }
    _caret_known = now;
}

void NoteEditor::paintEvent(QPaintEvent *event)
{
    QTextEdit::paintEvent(event);
    const QRectF caret = _caret_rect();
    if (caret.isEmpty())
        return;
    QPainter painter(viewport());
    painter.fillRect(caret, palette().color(QPalette::Text));
}

void NoteEditor::focusInEvent(QFocusEvent *event)
{
    QTextEdit::focusInEvent(event);
    _restart_caret();
}

void NoteEditor::focusOutEvent(QFocusEvent *event)
{
    QTextEdit::focusOutEvent(event);
    _caret_blink.stop();
    _caret_on = false;
    _update_caret();
}

void NoteEditor::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != _caret_blink.timerId()) {
        QTextEdit::timerEvent(event);
        return;
    }
    _caret_on = !_caret_on;
    _update_caret();
}

void NoteEditor::dragMoveEvent(QDragMoveEvent *event)
{
    QTextEdit::dragMoveEvent(event);
    _drop_position = event->isAccepted() ? cursorForPosition(event->position().toPoint()).position() : -1;
    _update_caret();
}

void NoteEditor::dragLeaveEvent(QDragLeaveEvent *event)
{
    QTextEdit::dragLeaveEvent(event);
    _drop_position = -1;
    _update_caret();
}

void NoteEditor::dropEvent(QDropEvent *event)
{
    _drop_position = -1;
    QTextEdit::dropEvent(event);
    _update_caret();
}

QMimeData *NoteEditor::createMimeDataFromSelection() const
{
    const QTextCursor cursor = textCursor();
    auto *data = new NoteMimeData(cursor.selection(), document());
    // Start and end are in document order whichever way the selection was made, as text_between
    // needs.
    data->setText(text_between(cursor.selectionStart(), cursor.selectionEnd()));
    return data;
}

bool NoteEditor::canInsertFromMimeData(const QMimeData *source) const
{
    // A copied picture passes through its token text; image data without text is refused.
    return source->hasText();
}

void NoteEditor::insertFromMimeData(const QMimeData *source)
{
    QTextCursor cursor = textCursor();
    const QTextCharFormat typing = note_picture::without_picture(cursor.charFormat());
    // Succeeds only for an object made by createMimeDataFromSelection in this process; data from
    // another program takes the text path.
    const auto *own = qobject_cast<const NoteMimeData *>(source);
    if (!own) {
        // Formatting from elsewhere would not belong to any of the note's styles, and is not stored: text only.
        if (source->hasText())
            cursor.insertText(source->text(), typing);
        setTextCursor(cursor);
        return;
    }
    // From a note: pictures stay pictures; styles come along only within the same window, where they mean the same.
    const bool same_window = own->source == document();
    // A fragment cannot be walked directly, so it goes into a scratch document whose blocks and
    // fragments can.
    QTextDocument copy;
    QTextCursor(&copy).insertFragment(own->fragment);
    // Groups the removal, the insertions and the style refresh into a single undo step.
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    const int start = cursor.position();
    for (QTextBlock block = copy.begin(); block.isValid(); block = block.next()) {
        // The break goes before each block but the first, so three blocks give two breaks and the
        // paste ends without one.
        if (block != copy.begin())
            cursor.insertText(QStringLiteral("\n"), same_window ? block.charFormat() : typing);
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            // The picture's format is built afresh from its path and image, so nothing else of the
            // source's format comes along.
            if (note_picture::is_picture(format))
                cursor.insertText(fragment.text(), note_picture::format(note_picture::path_of(format),
                                                                       note_picture::image_of(format)));
            else
                cursor.insertText(fragment.text(), same_window ? format : typing);
        }
    }
    const int end = cursor.position();
    // Covers just the pasted stretch, and only where the source's style formats were kept.
    if (same_window)
        _styles.refresh(start, end);
    cursor.endEditBlock();
    setTextCursor(cursor);
}

#include "note_editor.moc"
