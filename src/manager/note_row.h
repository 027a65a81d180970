#pragma once

#include <QString>
#include <QWidget>

class GlyphLabel;

// One row of the note list: the title line and the preview painted on the note's colour, and the trash glyph
// at the right end. A left press anywhere but on the glyph opens the note.
class NoteRow : public QWidget {
    Q_OBJECT

public:
    NoteRow(const QString &note_id, const QString &title_line, const QString &preview, const QString &color_name,
            QWidget *parent);

    // The row shows another note, or the same one changed; it is repainted only where something differs.
    void show_note(const QString &note_id, const QString &title_line, const QString &preview,
                   const QString &color_name);

    // Read them; show_note changes them.
    QString note_id;
    QString title_line;
    QString preview;
    GlyphLabel *del_btn = nullptr;

    // The title line and the preview as drawn: cut with "…" where they would reach the trash glyph.
    QString shown_title() const;
    QString shown_preview() const;

    // The row's height, the same for every row: margins, the title line and the preview line.
    static int row_height();

signals:
    void open_requested();
    void trash_requested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int _text_width() const;
    void _set_colours(const QString &color_name);

    QString _color_name;
    QColor _bg;
    QColor _fg;
};
