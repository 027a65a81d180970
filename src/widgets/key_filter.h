#pragma once

#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <functional>

// Key presses of one widget offered to `handle` before the widget sees them; true keeps them from it. Owned by
// the widget, and added to its own handlers.
class KeyFilter : public QObject {
public:
    KeyFilter(QObject *watched, std::function<bool(QKeyEvent *)> handle)
        : QObject(watched)
        , _handle(std::move(handle))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        return event->type() == QEvent::KeyPress && _handle(static_cast<QKeyEvent *>(event));
    }

private:
    std::function<bool(QKeyEvent *)> _handle;
};
