#pragma once

#include <QObject>
#include <QString>

class QKeyEvent;
class QMouseEvent;
class QTextBlock;
class QTextEdit;
class QSyntaxHighlighter;

// Checklist lines in a note's editor: "☐ " opens an item and "☑ " a done one, in the text itself, so the stored
// text holds exactly those marks. Everything else here is editing and drawing: typing "[] " or "[ ] " at the start
// of a line makes the box, a click on a box or Ctrl+Enter ticks it, Enter continues or ends the list, and a done
// item is drawn struck through and dimmed in the layout only, where neither the text capture nor the named
// styles look.
class Checklist : public QObject {
    Q_OBJECT

public:
    explicit Checklist(QTextEdit *editor);

    // Before the editor's own handling of a key: true when the key was taken here.
    bool key_press(QKeyEvent *event);
    // After the editor took in `typed` (a key's text or an input method's commit).
    void typed(const QString &typed);
    // A press or double click on the viewport: true when it ticked a box.
    bool mouse_press(QMouseEvent *event);

    // Done items are drawn by a highlighter that only a note holding one needs: most notes never get one, and it
    // costs every note memory and a pass over its text. Made once, when a done box first appears.
    void draw_done_items();

    // Ticks or unticks the item on `block`; one undo step. False when the line is no item.
    bool toggle(const QTextBlock &block);

    // What screen readers are told of the current line's box: "완료", "미완료", or nothing.
    static QString box_state(const QString &line);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _describe_current_line();
    void _look_for_done_items(int position, int removed, int added);

    QTextEdit *_editor;
    QSyntaxHighlighter *_look = nullptr;
};
