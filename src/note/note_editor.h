#pragma once

#include "note/text_styles.h"

#include <QBasicTimer>
#include <QTextEdit>

class Checklist;
class QMimeData;

// The note's rich text editor. Its document holds the note's text with light formatting and its pictures; what
// the note stores is plain text, which captured_text() gives back exactly, every picture as its image token.
class NoteEditor : public QTextEdit {
    Q_OBJECT

public:
    explicit NoteEditor(QWidget *parent = nullptr);

    // Puts the stored text in; it does not enter the undo history, so no undo can take it out again.
    void set_initial_text(const QString &text);

    // The whole text: between lines the break the stored text had there ("\r\n" stays "\r\n"), a line feed for a
    // break made since, and none after the last line.
    QString captured_text() const;
    // The text of positions [from, to) as the capture writes it.
    QString text_between(int from, int to) const;
    // What an input method is composing at the cursor: shown in the editor, not yet in the document.
    QString composition() const;

    // Inner margins: 10 px left and right, 8 px above and below.
    void apply_margins();

    TextStyles &styles() { return _styles; }
    Checklist &checklist() { return *_checklist; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    QMimeData *createMimeDataFromSelection() const override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    void _leave_picture_format(bool replaces_selection);
    // The insertion cursor is drawn here rather than by Qt, which inverts what lies under it instead of drawing
    // it in the text colour.
    QRectF _caret_place() const;
    // Where it is drawn in the viewport while it shows; empty while it does not.
    QRectF _caret_rect() const;
    void _restart_caret();
    void _update_caret();

    TextStyles _styles;
    Checklist *_checklist;
    QBasicTimer _caret_blink;
    bool _caret_on = false;
    int _caret_width = 1;
    QRectF _caret_known;
    // Where in the composing text the input method puts the cursor, and whether it shows it.
    int _preedit_cursor = 0;
    bool _preedit_cursor_hidden = false;
    // While a drag hovers over the editor, where its text would go; -1 otherwise.
    int _drop_position = -1;
};
