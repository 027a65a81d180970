/*
 * Keeps the keyboard's current row of a VirtualList as a note id plus the index where it was last
 * seen. An event filter on the list turns keys into set_current() or into a row command, and
 * set_current() scrolls, places the frame, emits the signal and informs screen readers. After a
 * redraw rows_changed() has to run, because it brings the index back in line with the id and moves
 * the frame.
 */
#include "manager/list_accessibility.h"
#include "manager/list_rows.h"
#include "manager/virtual_list.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPainter>

namespace {

// The current row's frame: drawn over the row, and never in the way of the pointer.
class CurrentRowFrame : public QWidget {
public:
    explicit CurrentRowFrame(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("current_row_frame"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        hide();
    }

    QColor colour;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QPen pen(colour, 2);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        // The 2 pixel pen is centred on the line, so the rectangle is drawn 1 pixel in. In a 100
        // by 40 widget the left stroke covers 0 to 2 and the right one 98 to 100, and nothing is
        // cut off.
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
};

} // namespace

ListCursor::ListCursor(VirtualList *list, std::unique_ptr<ListRows> rows)
    : QObject(list)
    , _list(list)
    , _rows(std::move(rows))
{
    // of() finds the cursor by this name, so the two must match.
    setObjectName(QStringLiteral("list_cursor"));
    list->setFocusPolicy(Qt::TabFocus);
    list->installEventFilter(this);
    list->frame()->installEventFilter(this);
    // Creating this child sends ChildAdded to the filter installed above while _frame is still
    // null, which is why the filter tests it.
    _frame = new CurrentRowFrame(list->frame());
}

ListCursor::~ListCursor() = default;

ListCursor *ListCursor::of(const QWidget *list)
{
    return list ? list->findChild<ListCursor *>(QStringLiteral("list_cursor"), Qt::FindDirectChildrenOnly) : nullptr;
}

int ListCursor::current() const
{
    if (_current_id.isEmpty())
        return -1;
    const int count = _rows->count();
    // The index is only a hint and counts while the id still matches. After a redraw has shifted
    // the rows, the walk below finds the note.
    if (_current_index >= 0 && _current_index < count && _rows->id(_current_index) == _current_id)
        return _current_index;
    for (int row = 0; row < count; ++row) {
        if (_rows->id(row) == _current_id)
            return row;
    }
    return -1;
}

// Takes any number and clamps it, so callers may step past either end. An empty list is handled
// first, since clamping to an upper bound of -1 is undefined.
void ListCursor::set_current(int row)
{
    const int count = _rows->count();
    if (count == 0) {
        _current_id.clear();
        _current_index = -1;
        _place_frame();
        return;
    }
    row = std::clamp(row, 0, count - 1);
    // Worked out before the members change. Up on row 0 still scrolls the row into view, but emits
    // nothing.
    const bool moved = row != _current_index || _rows->id(row) != _current_id;
    _current_index = row;
    _current_id = _rows->id(row);
    _list->ensure_row_visible(row);
    _place_frame();
    if (moved) {
        emit current_changed(row);
        list_accessibility::current_moved(_list, row);
    }
}

void ListCursor::rows_changed()
{
    // Screen reader items look up rows through current(), which checks the old index against the
    // id, so this may run before the index is corrected.
    list_accessibility::rows_changed(_list);
    if (_current_id.isEmpty()) {
        _place_frame();
        return;
    }
    const int found = current();
    const int count = _rows->count();
    if (found >= 0) {
        _current_index = found;
    } else if (count > 0) {
        // Its note has left the list: the row that took its place becomes current.
        _current_index = std::clamp(_current_index, 0, count - 1);
        // If row 2 of 0 to 2 has gone, the index drops to 1; if row 1 has gone, it stays 1 and
        // names the former row 2. No current_changed is emitted here.
        _current_id = _rows->id(_current_index);
    } else {
        _current_index = -1;
        _current_id.clear();
    }
    _place_frame();
}

int ListCursor::_page_rows() const
{
    return _list->rows_per_page();
}

void ListCursor::_place_frame()
{
    if (!_frame)
        return;
    auto *frame = static_cast<CurrentRowFrame *>(_frame.data());
    const int row = current();
    if (row < 0 || !_list->hasFocus()) {
        frame->hide();
        return;
    }
    frame->colour = _rows->frame_colour(row);
    frame->setGeometry(_list->row_rect(row));
    frame->raise();
    frame->show();
    // A new colour alone, with the same geometry, would not cause a repaint.
    frame->update();
}

bool ListCursor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _list->frame()) {
        // Rows built as they scroll into view stack above the frame; it must stay on top of them.
        if (event->type() == QEvent::ChildAdded && _frame && _frame->isVisible())
            _frame->raise();
        return false;
    }
    if (watched != _list)
        return false;
    switch (event->type()) {
    case QEvent::FocusIn:
        // The first focus picks row 0, so that there is something to see and to act on.
        if (current() < 0 && _rows->count() > 0)
            set_current(0);
        else
            _place_frame();
        return false;
    case QEvent::FocusOut:
        _place_frame();
        return false;
    case QEvent::KeyPress:
        break;
    default:
        return false;
    }
    auto *key = static_cast<QKeyEvent *>(event);
    // Keys from the numeric keypad count as plain ones. With any other modifier the key passes on
    // to the list.
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    const int row = current();
    const int last = _rows->count() - 1;
    switch (key->key()) {
    case Qt::Key_Up:
        set_current(row < 0 ? 0 : row - 1);
        return true;
    case Qt::Key_Down:
        set_current(row < 0 ? 0 : row + 1);
        return true;
    case Qt::Key_Home:
        set_current(0);
        return true;
    case Qt::Key_End:
        set_current(last);
        return true;
    case Qt::Key_PageUp:
        // Needs no test for a missing row, since -1 minus a page is clamped to 0. Page Down does:
        // -1 plus 10 would land on row 9.
        set_current(row - _page_rows());
        return true;
    case Qt::Key_PageDown:
        set_current(row < 0 ? 0 : row + _page_rows());
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Without a current row the key does nothing, but is still swallowed.
        if (row >= 0)
            _rows->key(row, ListRows::Key::Enter);
        return true;
    case Qt::Key_Space:
        if (row >= 0)
            _rows->key(row, ListRows::Key::Space);
        return true;
    case Qt::Key_Delete:
        if (row >= 0)
            _rows->key(row, ListRows::Key::Delete);
        return true;
    default:
        return false;
    }
}
