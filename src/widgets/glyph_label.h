#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>

// A one-line label whose symbols and emoji are drawn as solid pictures in its text colour. With `set_elided` a
// text wider than the label is cut at the right with "…" instead of running out of it.
class SymbolLabel : public QLabel {
    Q_OBJECT

public:
    using QLabel::QLabel;
    // Each class below takes its text in its own constructor's body: a text given to a base's constructor is
    // announced to screen readers while the object is still that base, and Qt keeps the interface it made for
    // the base beside the one it makes for the finished class.
    explicit SymbolLabel(const QString &text, QWidget *parent = nullptr)
        : QLabel(parent)
    {
        setText(text);
    }

    void set_elided(bool elided);
    // The text as it is drawn now, cut or not.
    QString shown_text() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool _elided = false;
};

// A glyph that serves as a button: a left press runs its action at once. The press is accepted, so it never
// reaches the widget underneath (a note's title bar would otherwise start a move).
class GlyphLabel : public SymbolLabel {
    Q_OBJECT

public:
    explicit GlyphLabel(const QString &text, QWidget *parent = nullptr)
        : SymbolLabel(parent)
    {
        setText(text);
    }

signals:
    void pressed(const QPoint &global_pos);

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        event->accept();
        if (event->button() == Qt::LeftButton)
            emit pressed(event->globalPosition().toPoint());
    }
    void mouseMoveEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override { event->accept(); }
};

// A line edit that shows its symbols as SymbolLabel does while it is not being edited (a placeholder such as
// "🔍 검색..."); while it has the focus it is an ordinary line edit.
class SymbolLineEdit : public QLineEdit {
    Q_OBJECT

public:
    using QLineEdit::QLineEdit;

protected:
    void paintEvent(QPaintEvent *event) override;
};
