#include "note/note_editor.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>

NoteEditor::NoteEditor(QWidget *parent)
    : QTextEdit(parent)
{
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setUndoRedoEnabled(true);
    apply_margins();
}

void NoteEditor::apply_margins()
{
    QTextDocument *doc = document();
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
    QTextDocument *doc = document();
    doc->setUndoRedoEnabled(false);
    setPlainText(text);
    apply_margins();
    doc->setUndoRedoEnabled(true);
}

QString NoteEditor::captured_text() const
{
    QString text;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (block != document()->begin())
            text += u'\n';
        text += block.text();
    }
    return text;
}

void NoteEditor::keyPressEvent(QKeyEvent *event)
{
    // Shift+Enter would insert a Unicode line separator; a note's lines are separated by line feeds only.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && (event->modifiers() & Qt::ShiftModifier)) {
        QKeyEvent plain(event->type(), event->key(), event->modifiers() & ~Qt::ShiftModifier, event->text(),
                        event->isAutoRepeat(), event->count());
        QTextEdit::keyPressEvent(&plain);
        return;
    }
    QTextEdit::keyPressEvent(event);
}

bool NoteEditor::canInsertFromMimeData(const QMimeData *source) const
{
    return source->hasText();
}

void NoteEditor::insertFromMimeData(const QMimeData *source)
{
    // Formatting from elsewhere would not belong to any of the note's styles, and is not stored: text only.
    if (source->hasText())
        textCursor().insertText(source->text());
}
