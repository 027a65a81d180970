#include "note/sticky_note.h"

#include "manager/manager_window.h"
#include "store/geometry.h"
#include "widgets/desktop_hints.h"
#include "widgets/glyph_label.h"
#include "widgets/painting.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QWindow>

#include "note/note_editor.h"

namespace {

struct HandleShape {
    const char *direction;
    Qt::CursorShape cursor;
};

// In creation order: the corners come last, so they lie above the sides where they overlap.
constexpr HandleShape HANDLES[] = {
    {"n", Qt::SizeVerCursor},    {"s", Qt::SizeVerCursor},    {"w", Qt::SizeHorCursor},
    {"e", Qt::SizeHorCursor},    {"nw", Qt::SizeFDiagCursor}, {"se", Qt::SizeFDiagCursor},
    {"ne", Qt::SizeBDiagCursor}, {"sw", Qt::SizeBDiagCursor},
};

// The strips along the sides and the squares at the corners, as one widget over the whole window shaped to them:
// a widget per handle would cost every note window eight widgets. It shows the pointer shape of the handle under
// the pointer; the window resizes by its presses and motions.
class EdgeFrame : public QWidget {
public:
    explicit EdgeFrame(StickyNote *note)
        : QWidget(note)
        , _note(note)
    {
        setObjectName(QStringLiteral("edge_frame"));
        setAutoFillBackground(true);
        // Without tracking, motion arrives only while a button is down, and the pointer shape
        // would not follow a hovering pointer.
        setMouseTracking(true);
    }

    void place()
    {
        setGeometry(_note->rect());
        QRegion shape;
        for (const auto &[direction, rect] : _note->edge_zones())
            shape += rect;
        // Points outside the mask do not belong to the frame, so clicks inside the note reach the
        // widgets below. The mask depends on the window's size, so resizeEvent() calls place()
        // again.
        setMask(shape);
    }

protected:
    bool event(QEvent *event) override
    {
        // While a button is down the shape stays the one the gesture started with.
        if (event->type() == QEvent::Enter)
            _follow(static_cast<QEnterEvent *>(event)->position().toPoint());
        else if (event->type() == QEvent::MouseMove && !static_cast<QMouseEvent *>(event)->buttons())
            _follow(static_cast<QMouseEvent *>(event)->position().toPoint());
        return QWidget::event(event);
    }

private:
    void _follow(const QPoint &inside)
    {
        const QString direction = _note->edge_at(inside);
        for (const HandleShape &shape : HANDLES) {
            if (direction == QLatin1String(shape.direction)) {
                if (cursor().shape() != shape.cursor)
                    setCursor(shape.cursor);
                return;
            }
        }
    }

    StickyNote *_note;
};

Qt::Edges edges_of(const QString &direction)
{
    Qt::Edges edges;
    if (direction.contains(u'n'))
        edges |= Qt::TopEdge;
    if (direction.contains(u's'))
        edges |= Qt::BottomEdge;
    if (direction.contains(u'w'))
        edges |= Qt::LeftEdge;
    if (direction.contains(u'e'))
        edges |= Qt::RightEdge;
    return edges;
}

// How long the window must hold still after a move or resize before its place is read back from the server.
constexpr int PLACEMENT_SETTLE_MS = 200;

} // namespace

void StickyNote::_bind_drag()
{
    title_bar->installEventFilter(this);
    _placement_settle.setSingleShot(true);
    _placement_settle.setInterval(PLACEMENT_SETTLE_MS);
    connect(&_placement_settle, &QTimer::timeout, this, &StickyNote::_take_settled_placement);
}

bool StickyNote::_start_system_gesture(const QString &direction)
{
    QWindow *window = windowHandle();
    if (!window)
        return false;
    return direction.isEmpty() ? window->startSystemMove() : window->startSystemResize(edges_of(direction));
}

void StickyNote::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    _window_placed();
}

void StickyNote::_window_placed()
{
    _placement_found.reset();
    // A move the note drives itself is saved when its button is released.
    if (!_mapped_before || _moving || !_resize_dir.isEmpty())
        return;
    _placement_settle.start();
}

QList<std::pair<QString, QRect>> StickyNote::edge_zones() const
{
    const int w = width();
    const int h = height();
    const int t = EDGE_THICKNESS;
    const int c = CORNER_THICKNESS;
    // Keep these in the order of HANDLES: the loop below pairs them by index, and a rectangle out
    // of place would resize the wrong side.
    const QRect places[] = {
        {0, 0, w, t}, {0, h - t, w, t}, {0, 0, t, h},     {w - t, 0, t, h},
        {0, 0, c, c}, {w - c, h - c, c, c}, {w - c, 0, c, c}, {0, h - c, c, c},
    };
    QList<std::pair<QString, QRect>> zones;
    for (std::size_t i = 0; i < std::size(HANDLES); ++i)
        zones.append({QString::fromLatin1(HANDLES[i].direction), places[i]});
    return zones;
}

QString StickyNote::edge_at(const QPoint &inside) const
{
    const auto zones = edge_zones();
    // The last zone made at a point lies on top there.
    for (auto it = zones.crbegin(); it != zones.crend(); ++it) {
        if (it->second.contains(inside))
            return it->first;
    }
    return {};
}

void StickyNote::_bind_edge_resize()
{
    auto *frame = new EdgeFrame(this);
    // Set before _paint_edges(), which works on the frame through this field.
    edge_frame = frame;
    _paint_edges();
    frame->installEventFilter(this);
    frame->raise();
    resize_grip->installEventFilter(this);
    frame->place();
}

void StickyNote::_paint_edges()
{
    QPalette pal = edge_frame->palette();
    pal.setColor(QPalette::Window,
                 QColor(store::_shade(store::palette_lookup(color_name).title, store::EDGE_HANDLE_FACTOR)));
    ui::set_fixed_palette(edge_frame, pal);
}

void StickyNote::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (edge_frame)
        static_cast<EdgeFrame *>(edge_frame)->place();
    _window_placed();
}

void StickyNote::_start_move(QMouseEvent *event)
{
    // The window manager lets a window it moves go partly past a screen's edge, which some refuse to a window's
    // own requests; it also snaps and tiles the note as it does every other window.
    if (_start_system_gesture({}))
        return;
    const QPoint inside = event->position().toPoint();
    _drag_x = inside.x();
    _drag_y = inside.y();
    _moving = true;
}

void StickyNote::_do_move(QMouseEvent *event)
{
    if (!_moving)
        return;
    const QPoint pointer = event->globalPosition().toPoint();
    // The offset of the press within the title bar is taken off the global pointer: pressed at
    // (30, 10) and dragged to (530, 210), the window goes to (500, 200).
    move(pointer.x() - _drag_x, pointer.y() - _drag_y);
}

void StickyNote::_start_edge_resize(const QString &direction, QMouseEvent *event)
{
    // The window manager keeps the minimum size it was given with the window's size hints.
    if (_start_system_gesture(direction))
        return;
    _resize_dir = direction;
    const QRect g = geometry();
    _resize_start_w = g.width();
    _resize_start_h = g.height();
    _resize_start_x = g.x();
    _resize_start_y = g.y();
    const QPoint pointer = event->globalPosition().toPoint();
    _resize_start_mx = pointer.x();
    _resize_start_my = pointer.y();
}

void StickyNote::_do_edge_resize(QMouseEvent *event)
{
    if (_resize_dir.isEmpty())
        return;
    const QPoint pointer = event->globalPosition().toPoint();
    const int dx = pointer.x() - _resize_start_mx;
    const int dy = pointer.y() - _resize_start_my;
    int x = _resize_start_x;
    int y = _resize_start_y;
    int w = _resize_start_w;
    int h = _resize_start_h;
    if (_resize_dir.contains(u'e'))
        w = std::max(MIN_W, _resize_start_w + dx);
    if (_resize_dir.contains(u's'))
        h = std::max(MIN_H, _resize_start_h + dy);
    if (_resize_dir.contains(u'w')) {
        // The right side stays put while the left one moves: from x 100 and width 300, dragging 50
        // to the right gives width 250 and x 150, so the right edge remains at 400. Taking x from
        // the clamped width keeps this true at MIN_W, where the window would otherwise start to
        // slide. The top side below works the same way.
        const int new_w = std::max(MIN_W, _resize_start_w - dx);
        x = _resize_start_x + (_resize_start_w - new_w);
        w = new_w;
    }
    if (_resize_dir.contains(u'n')) {
        const int new_h = std::max(MIN_H, _resize_start_h - dy);
        y = _resize_start_y + (_resize_start_h - new_h);
        h = new_h;
    }
    setGeometry(x, y, w, h);
}

bool StickyNote::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == windowHandle() && event->type() == QEvent::Expose) {
        // Raised, never activated: the focus stays where the user has it.
        if (_raise_when_exposed && windowHandle()->isExposed()) {
            _raise_when_exposed = false;
            windowHandle()->removeEventFilter(this);
            // Only X11 window managers were seen to do it, and only there does a client ask for its stacking. A note
            // the window manager already put above is left alone: raising it anyway can hand it the focus (xfwm4
            // does, for every note after the first), and what the user types at start-up then goes into a note.
            if (qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                && desktop_hints::stacked_below(this, manager).value_or(true))
                raise();
        }
        return false;
    }
    if (text_widget && watched == text_widget->viewport())
        return _menu_key_event(watched, event);
    if (watched == text_widget) {
        if (_menu_key_event(watched, event))
            return true;
        if (event->type() == QEvent::KeyRelease)
            _schedule_capture(true);
        else if (event->type() == QEvent::FocusOut)
            _on_text_change();
        return false;
    }
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    const bool left_press = type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton;
    const bool left_drag = type == QEvent::MouseMove && (mouse->buttons() & Qt::LeftButton);
    const bool left_release = type == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton;
    if (watched == title_bar) {
        if (left_press)
            _start_move(mouse);
        else if (left_drag)
            _do_move(mouse);
        else if (left_release && _moving) {
            _moving = false;
            save();
            // A window manager may still correct where the request put the window.
            _placement_settle.start();
        }
        return false;
    }
    if (watched != resize_grip && watched != edge_frame)
        return false;
    if (left_press) {
        const QString direction =
            watched == resize_grip ? QStringLiteral("se") : edge_at(edge_frame->mapTo(this, mouse->position().toPoint()));
        if (!direction.isEmpty())
            _start_edge_resize(direction, mouse);
    } else if (left_drag) {
        _do_edge_resize(mouse);
    } else if (left_release && !_resize_dir.isEmpty()) {
        _resize_dir.clear();
        save();
        _placement_settle.start();
    }
    return false;
}
