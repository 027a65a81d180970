#pragma once

#include <QTextEdit>

class QMimeData;

// The note's rich text editor. Its document holds the note's text with light formatting; what the note stores
// is plain text, which captured_text() gives back exactly.
class NoteEditor : public QTextEdit {
    Q_OBJECT

public:
    explicit NoteEditor(QWidget *parent = nullptr);

    // Puts the stored text in; it does not enter the undo history, so no undo can take it out again.
    void set_initial_text(const QString &text);

    // The whole text, one line feed between lines and none after the last.
    QString captured_text() const;

    // Inner margins: 10 px left and right, 8 px above and below.
    void apply_margins();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
};
