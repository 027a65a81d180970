#pragma once

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

// A text label that serves as a button: a left press runs its action at once. The press is accepted, so it
// never reaches the widget underneath (a note's title bar would otherwise start a move).
class GlyphLabel : public QLabel {
    Q_OBJECT

public:
    using QLabel::QLabel;

    // Draws the glyph as a silhouette in the text colour: a colour emoji would otherwise ignore it, and for
    // some glyphs the colour carries state (the pin is red while pinned).
    void set_tinted(bool tinted)
    {
        _tinted = tinted;
        update();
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
    void paintEvent(QPaintEvent *event) override
    {
        if (!_tinted) {
            QLabel::paintEvent(event);
            return;
        }
        const qreal ratio = devicePixelRatioF();
        QImage glyph(size() * ratio, QImage::Format_ARGB32_Premultiplied);
        glyph.setDevicePixelRatio(ratio);
        glyph.fill(Qt::transparent);
        {
            QPainter p(&glyph);
            p.setFont(font());
            p.drawText(rect(), static_cast<int>(alignment()), text());
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(rect(), palette().color(QPalette::WindowText));
        }
        QPainter painter(this);
        painter.drawImage(QPoint(0, 0), glyph);
    }
    void mouseMoveEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override { event->accept(); }

private:
    bool _tinted = false;
};
