/*
 * Turns a scroll position into a small set of live row widgets. Scrolling, resizing and set_rows
 * all end in _fill, which gets the wanted index range from _reach, discards built rows outside it
 * and has the builder make the missing ones. A row's place follows from its index and the geometry
 * alone, so unbuilt rows need no record. set_rows and set_single both clear first, so the frame
 * holds either rows or one single widget.
 */
#include "manager/virtual_list.h"

#include <QEvent>
#include <QScrollBar>
#include <QWheelEvent>

VirtualList::VirtualList(int frame_width, QWidget *parent)
    : QScrollArea(parent)
    , _frame_width(frame_width)
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The frame's height is set by hand to cover all rows; a resizable widget would be fitted to
    // the view instead.
    setWidgetResizable(false);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    viewport()->setAutoFillBackground(true);
    _frame = new QWidget;
    _frame->setObjectName(QStringLiteral("list_frame"));
    // A frame that follows the view starts 1 wide; _fit_frame_width gives it the real width on a
    // resize.
    _frame->resize(frame_width > 0 ? frame_width : 1, 0);
    setWidget(_frame);
    _frame->installEventFilter(this);
    verticalScrollBar()->installEventFilter(this);
}

bool VirtualList::eventFilter(QObject *watched, QEvent *event)
{
    // The wheel over a row, over the gaps between rows or over the scroll bar scrolls the list by its own rule,
    // whatever the widget under the pointer would do with it.
    if (event->type() == QEvent::Wheel) {
        _on_mousewheel(static_cast<QWheelEvent *>(event)->angleDelta().y());
        return true;
    }
    return QScrollArea::eventFilter(watched, event);
}

void VirtualList::_discard(QWidget *widget)
{
    // deleteLater acts only back in the event loop, and until then the old widget would show among
    // the new ones.
    widget->hide();
    widget->deleteLater();
}

// Leaves the frame's height and the scroll position as they are. With no count and no builder,
// _fill does nothing until new rows are set.
void VirtualList::clear()
{
    for (const auto &[index, widget] : _built)
        _discard(widget);
    _built.clear();
    if (_single)
        _discard(_single);
    _single = nullptr;
    _count = 0;
    _builder = nullptr;
}

void VirtualList::set_rows(int count, const RowGeometry &geometry, Builder builder, Updater updater)
{
    std::map<int, QWidget *> kept;
    // Swapped out so that clear does not discard them. This needs an unchanged geometry, since
    // kept rows are not placed again.
    if (updater && geometry == _geometry)
        kept.swap(_built);
    clear();
    _count = count;
    _geometry = geometry;
    // With no builder yet, a scroll the new height forces builds nothing.
    _frame->resize(_frame->width(), count * geometry.pitch);
    _builder = std::move(builder);
    // Asked after the frame has its new height, because a shorter frame may have moved the scroll
    // position. The range ends at the new count, so kept rows beyond it are discarded.
    const auto [first, last] = _reach();
    for (const auto &[index, widget] : kept) {
        if (index >= first && index < last) {
            updater(index, widget);
            _built.emplace(index, widget);
        } else {
            _discard(widget);
        }
    }
    _fill();
}

// The widget must already be a child of the frame, as this only places and shows it. Its own y and
// height are kept.
void VirtualList::set_single(QWidget *widget, int height)
{
    clear();
    _single = widget;
    _frame->resize(_frame->width(), height);
    widget->setGeometry(0, widget->y(), _frame->width(), widget->height());
    widget->show();
}

QWidget *VirtualList::row_widget(int index) const
{
    const auto it = _built.find(index);
    return it == _built.end() ? nullptr : it->second;
}

std::vector<int> VirtualList::built_rows() const
{
    std::vector<int> indices;
    for (const auto &[index, widget] : _built)
        indices.push_back(index);
    return indices;
}

QRect VirtualList::row_rect(int index) const
{
    return {_geometry.side, index * _geometry.pitch + _geometry.top, _frame->width() - 2 * _geometry.side,
            _geometry.height};
}

// Works with the whole pitch, gaps included. With a pitch of 66, a view of 400 and the scroll at
// 0, row 6 spans 396 to 462, so the scroll moves to 62.
void VirtualList::ensure_row_visible(int index)
{
    if (index < 0 || index >= _count || _geometry.pitch <= 0)
        return;
    QScrollBar *bar = verticalScrollBar();
    const int top = index * _geometry.pitch;
    const int bottom = top + _geometry.pitch;
    if (top < bar->value())
        bar->setValue(top);
    else if (bottom > bar->value() + viewport()->height())
        bar->setValue(bottom - viewport()->height());
}

int VirtualList::rows_per_page() const
{
    return _geometry.pitch > 0 ? std::max(1, viewport()->height() / _geometry.pitch) : 1;
}

int VirtualList::unit() const
{
    return std::max(1, viewport()->height() / 10);
}

void VirtualList::scroll_units(int units)
{
    QScrollBar *bar = verticalScrollBar();
    bar->setValue(bar->value() + units * unit());
}

void VirtualList::_on_mousewheel(int delta)
{
    // Whole notches scroll; what is left of a smaller delta is kept for the next one in the same direction, so
    // that a touchpad's fine steps add up to units instead of never scrolling.
    if ((delta > 0 && _wheel_rest < 0) || (delta < 0 && _wheel_rest > 0))
        _wheel_rest = 0;
    _wheel_rest += delta;
    // Division rounds toward zero, so both directions behave alike: 100 kept plus 50 new is 150,
    // one notch with 30 left, and -150 gives -1 with -30 left.
    const int notches = _wheel_rest / 120;
    _wheel_rest -= notches * 120;
    if (notches != 0)
        scroll_units(-notches);
}

void VirtualList::wheelEvent(QWheelEvent *event)
{
    // Vertical only: the list never scrolls sideways.
    _on_mousewheel(event->angleDelta().y());
    event->accept();
}

void VirtualList::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    // Comes before _fill, which takes the width of new rows from the frame.
    _fit_frame_width();
    verticalScrollBar()->setSingleStep(unit());
    _fill();
}

void VirtualList::scrollContentsBy(int dx, int dy)
{
    QScrollArea::scrollContentsBy(dx, dy);
    _fill();
}

void VirtualList::_fit_frame_width()
{
    if (_frame_width > 0)
        return;
    const int width = viewport()->width();
    if (_frame->width() == width)
        return;
    _frame->resize(width, _frame->height());
    for (const auto &[index, widget] : _built)
        widget->setGeometry(_geometry.side, widget->y(), width - 2 * _geometry.side, widget->height());
    if (_single)
        _single->setGeometry(0, _single->y(), width, _single->height());
}

std::pair<int, int> VirtualList::_reach() const
{
    if (_count == 0 || _geometry.pitch <= 0)
        return {0, 0};
    const int top = verticalScrollBar()->value();
    // With a pitch of 66, a view of 400 and the scroll at 660, first is 10 - 3 = 7 and last is 16
    // + 1 + 3 = 20, so rows 7 to 19 are built. The 1 is there because last is exclusive.
    const int first = std::max(0, top / _geometry.pitch - MARGIN_ROWS);
    const int last = std::min(_count, (top + viewport()->height()) / _geometry.pitch + 1 + MARGIN_ROWS);
    return {first, last};
}

void VirtualList::_fill()
{
    if (_count == 0 || !_builder || _geometry.pitch <= 0)
        return;
    const auto [first, last] = _reach();
    for (auto it = _built.begin(); it != _built.end();) {
        if (it->first < first || it->first >= last) {
            _discard(it->second);
            it = _built.erase(it);
        } else {
            ++it;
        }
    }
    const int width = _frame->width() - 2 * _geometry.side;
    for (int index = first; index < last; ++index) {
        // A row already built is left alone, so its widget keeps its state and repeated calls cost
        // little.
        if (_built.count(index))
            continue;
        QWidget *row = _builder(index, _frame);
        row->installEventFilter(this);
        // Only children present now get the filter, so a builder has to return a finished row.
        for (QWidget *child : row->findChildren<QWidget *>())
            child->installEventFilter(this);
        row->setGeometry(_geometry.side, index * _geometry.pitch + _geometry.top, width, _geometry.height);
        // A widget added to a parent that is already visible stays hidden until it is shown.
        row->show();
        _built.emplace(index, row);
    }
}
