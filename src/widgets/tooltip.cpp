/*
 * Shows a small text window below a widget once the pointer has been over it for the given delay.
 * The event filter starts the timer on Enter and calls _hide() on Leave or a mouse press; the
 * timer's event calls _show(), which builds the label that _hide() later deletes.
 */
#include "widgets/tooltip.h"

#include "widgets/fonts.h"

#include <QEvent>
#include <QLabel>
#include <QScreen>
#include <QTimerEvent>
#include <QWidget>

ToolTip::ToolTip(QWidget *widget, const QString &text, int delay)
    : QObject(widget)
    , widget(widget)
    , text(text)
    , delay(delay)
{
    widget->installEventFilter(this);
    // A description the widget already has takes precedence over the tip's text for screen
    // readers.
    if (widget->accessibleDescription().isEmpty())
        widget->setAccessibleDescription(text);
}

QWidget *ToolTip::tip_window() const
{
    return _tip.data();
}

bool ToolTip::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == widget) {
        switch (event->type()) {
        case QEvent::Enter:
            _schedule();
            break;
        case QEvent::Leave:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            _hide();
            break;
        default:
            break;
        }
    }
    // The widget still gets each event; the filter only looks on.
    return false;
}

void ToolTip::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != _id.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    // The timer would go on firing at every interval; stopping it makes it a single shot.
    _id.stop();
    _show();
}

void ToolTip::_schedule()
{
    _unschedule();
    _id.start(delay, this);
}

void ToolTip::_unschedule()
{
    _id.stop();
}

void ToolTip::_show()
{
    // The widget may have been hidden while the timer ran.
    if (_tip || !widget->isVisible())
        return;
    const QPoint corner = widget->mapToGlobal(QPoint(0, 0));
    // A child window of the widget, so that it cannot outlive it; the tool-tip type keeps the window manager out.
    auto *tip = new QLabel(text, widget, Qt::ToolTip | Qt::FramelessWindowHint);
    tip->setAttribute(Qt::WA_ShowWithoutActivating);
    tip->setAttribute(Qt::WA_TransparentForMouseEvents);
    tip->setObjectName(QStringLiteral("tooltip_window"));
    tip->setStyleSheet(QStringLiteral("QLabel { background: #ffffe0; color: #000000; border: 1px solid #000000;"
                                      " padding: 2px 4px; }"));
    tip->setFont(ui::font(9));
    tip->adjustSize();
    QPoint place(corner.x() + 20, corner.y() + widget->height() + 4);
    // Moved back just enough to stay whole on the screen where it would cross the right or bottom edge.
    if (const QScreen *screen = widget->screen()) {
        const QRect area = screen->geometry();
        // QRect::right() is the last pixel inside, hence the + 1: on a screen from 0 to 1919, a
        // tip 100 wide meant for 1900 moves to 1820. The left edge is applied last, so a tip wider
        // than the screen still shows its beginning.
        place.setX(std::max(area.left(), std::min(place.x(), area.right() + 1 - tip->width())));
        place.setY(std::max(area.top(), std::min(place.y(), area.bottom() + 1 - tip->height())));
    }
    tip->move(place);
    tip->show();
    _tip = tip;
}

void ToolTip::_hide()
{
    // Also cancels a tip still waiting, or it would appear after the pointer has left.
    _unschedule();
    if (_tip) {
        delete _tip.data();
        _tip = nullptr;
    }
}
