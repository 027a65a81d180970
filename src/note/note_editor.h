#pragma once

#include "note/text_styles.h"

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

    // The whole text, one line feed between lines and none after the last.
    QString captured_text() const;
    // The text of positions [from, to) as the capture writes it.
    QString text_between(int from, int to) const;

    // Inner margins: 10 px left and right, 8 px above and below.
    void apply_margins();

    TextStyles &styles() { return _styles; }
    Checklist &checklist() { return *_checklist; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    QMimeData *createMimeDataFromSelection() const override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    void _leave_picture_format(bool replaces_selection);

    TextStyles _styles;
    Checklist *_checklist;
};
