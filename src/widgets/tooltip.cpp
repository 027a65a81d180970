#include "widgets/tooltip.h"

#include "widgets/fonts.h"

#include <QCursor>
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
    if (_tip || !widget->isVisible())
        return;
    const QPoint corner = widget->mapToGlobal(QPoint(0, 0));
    // A child window of the widget, so that it cannot outlive it; the tool-tip type keeps the window manager out.
    // It takes no pointer events: a tip under the pointer would take the pointer from its widget, which ends the
    // tip, and the next rest on the widget opens it again. The flags Qt adds to a tool tip of its own on X11 are
    // given at once: adding them later makes it build the window again, and the new one takes the pointer.
    auto *tip = new QLabel(text, widget,
                           Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                               | Qt::X11BypassWindowManagerHint | Qt::WindowTransparentForInput);
    tip->setAttribute(Qt::WA_ShowWithoutActivating);
    tip->setAttribute(Qt::WA_TransparentForMouseEvents);
    tip->setObjectName(QStringLiteral("tooltip_window"));
    tip->setStyleSheet(QStringLiteral("QLabel { background: #ffffe0; color: #000000; border: 1px solid #000000;"
                                      " padding: 2px 4px; }"));
    // The padding is all the room beside the text: a label with a border would also indent it by half an "x".
    tip->setIndent(0);
    tip->setFont(ui::font(9));
    tip->adjustSize();
    const QRect area = widget->screen() ? widget->screen()->geometry() : QRect();
    // Moved back just enough to stay whole on the screen where it would cross the right or bottom edge.
    const auto on_screen = [&](QPoint place) {
        if (area.isValid()) {
            place.setX(std::max(area.left(), std::min(place.x(), area.right() + 1 - tip->width())));
            place.setY(std::max(area.top(), std::min(place.y(), area.bottom() + 1 - tip->height())));
        }
        return place;
    };
    QPoint place = on_screen(QPoint(corner.x() + 20, corner.y() + widget->height() + 4));
    // Moved up onto the widget it would cover the pointer resting there; above the widget it is clear of it.
    if (QRect(place, tip->size()).contains(QCursor::pos()))
        place = on_screen(QPoint(place.x(), corner.y() - 4 - tip->height()));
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
