/*
 * Gives screen readers a tree for a VirtualList: the list, an item for each row, and under an item
 * its glyph button. Items are built when first asked for and kept by note id; they hold no row
 * number but look it up through the ListCursor each time, so an item whose note has gone reports
 * itself invalid. Redraws reach sync(), which drops such items and announces changed texts, while
 * cursor moves send a focus event. Requested actions run later from the event loop. A list without
 * a ListCursor falls back to plain widget behaviour.
 */
#include "manager/list_accessibility.h"

#include "manager/list_rows.h"
#include "manager/virtual_list.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWindow>

namespace {

// Null for a list that has no ListCursor as a direct child. Callers have to check, either here or
// through isValid().
ListRows *rows_of(const VirtualList *list)
{
    ListCursor *cursor = ListCursor::of(list);
    return cursor ? cursor->rows() : nullptr;
}

// Finds the row that shows a note now, or -1. The current row is asked first because the cursor
// can often answer without a search; any other id costs a walk over the rows.
int row_of(const VirtualList *list, const QString &id)
{
    ListRows *rows = rows_of(list);
    if (!rows || id.isEmpty())
        return -1;
    ListCursor *cursor = ListCursor::of(list);
    if (cursor->current_id() == id)
        return cursor->current();
    for (int row = 0, count = rows->count(); row < count; ++row) {
        if (rows->id(row) == id)
            return row;
    }
    return -1;
}

// Screen readers call actions from inside their own request; the work waits until that has been answered, since
// it may open a question box or a window.
void run_later(VirtualList *list, const QString &id, const QString &action)
{
    // The list is the timer's context, so the call is dropped if the list is destroyed before it
    // runs.
    QTimer::singleShot(0, list, [list, id, action] {
        // The row is looked up again at this point, since the list may have been redrawn in
        // between: a note asked for at row 3 may now be at row 2, or gone, in which case nothing
        // happens.
        const int row = row_of(list, id);
        if (ListRows *rows = rows_of(list); rows && row >= 0)
            rows->trigger(row, action);
    });
}

class RowAccessible;

// The glyph button on a row ("🗑"): pressing it is the row's action of the same name.
class RowButtonAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // The row is held as a plain pointer. It owns this button and deletes it in its own
    // destructor, so the pointer stays good for the button's whole life.
    RowButtonAccessible(VirtualList *list, const QString &id, RowAccessible *row)
        : _list(list)
        , _id(id)
        , _row(row)
    {
    }

    // The order matters: _list turns null when the widget is destroyed, and the other checks need
    // it.
    bool isValid() const override { return _list && rows_of(_list) && row_of(_list, _id) >= 0; }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return _list ? _list->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    // The button's name doubles as the name of the action it runs, so a press hands this same text
    // to trigger().
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name && isValid() ? rows_of(_list)->button() : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.invalid = !isValid();
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // Cast to the action base before it becomes a void pointer: that base lies at another
        // address than the first one, and the caller casts the result straight back to it.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &action) override
    {
        // Only the standard press action is known here. The validity check also keeps rows_of()
        // from being null in the call.
        if (action == pressAction() && isValid())
            run_later(_list, _id, rows_of(_list)->button());
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QPointer<VirtualList> _list;
    QString _id;
    RowAccessible *_row;
};

// One row, known by its note id, so that it stays the same object across redraws while the note is listed.
class RowAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // Starts from the texts as they are now, so that only later changes are announced. text()
    // needs _list and _id, which must therefore stay declared ahead of the two remembered texts.
    RowAccessible(VirtualList *list, const QString &id)
        : _list(list)
        , _id(id)
        , _said_name(text(QAccessible::Name))
        , _said_description(text(QAccessible::Description))
    {
    }
    ~RowAccessible() override
    {
        if (_button) {
            // uniqueId() registers an interface that has no id yet, so the button can be deleted
            // through Qt's registry whether or not a screen reader has ever met it. A plain delete
            // would leave a registered id pointing at freed memory.
            if (const QAccessible::Id id = QAccessible::uniqueId(_button))
                QAccessible::deleteAccessibleInterface(id);
        }
    }

    const QString &id() const { return _id; }
    int row() const { return _list ? row_of(_list, _id) : -1; }
    VirtualList *list() const { return _list; }

    bool isValid() const override { return _list && rows_of(_list) && row() >= 0; }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return _list ? _list->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(_list); }
    // The only child is the glyph button, at index 0, and only when the rows have a glyph. It is
    // built once and then kept, so that repeated questions get the same object.
    QAccessibleInterface *child(int index) const override
    {
        if (index != 0 || !isValid() || rows_of(_list)->button().isEmpty())
            return nullptr;
        if (!_button)
            _button = new RowButtonAccessible(_list, _id, const_cast<RowAccessible *>(this));
        return _button;
    }
    int childCount() const override { return isValid() && !rows_of(_list)->button().isEmpty() ? 1 : 0; }
    // Compares addresses only, so a foreign interface is never looked into. A button not yet built
    // has no index.
    int indexOfChild(const QAccessibleInterface *child) const override { return child && child == _button ? 0 : -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        const int at = row();
        if (at < 0)
            return {};
        if (t == QAccessible::Name)
            return rows_of(_list)->name(at);
        if (t == QAccessible::Description)
            return rows_of(_list)->description(at);
        return {};
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        const int at = row();
        if (at < 0)
            return {};
        const QRect local = _list->row_rect(at);
        // row_rect() is measured inside the list's frame, while screen readers expect screen
        // coordinates. Only the corner needs mapping.
        return QRect(_list->frame()->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        const int at = row();
        if (at < 0) {
            s.invalid = true;
            return s;
        }
        // No null check is needed: a row was found, and that takes a cursor.
        ListCursor *cursor = ListCursor::of(_list);
        s.focusable = true;
        s.selectable = true;
        // Selection is simply the cursor's row. It stays selected when the list loses the focus,
        // but is then no longer focused or active.
        const bool current = cursor->current() == at;
        s.selected = current;
        s.focused = current && _list->hasFocus();
        s.active = s.focused;
        // The visible part of the frame, in the frame's own coordinates. Scrolled down by 400 with
        // a viewport 300 high, it covers 400 to 699, so a row starting at 700 is offscreen.
        const QRect shown(_list->frame()->mapFrom(_list->viewport(), QPoint(0, 0)), _list->viewport()->size());
        s.offscreen = !shown.intersects(_list->row_rect(at));
        if (rows_of(_list)->checkable()) {
            s.checkable = true;
            s.checked = rows_of(_list)->checked(at);
        }
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }
    QStringList actionNames() const override { return isValid() ? rows_of(_list)->actions() : QStringList(); }
    void doAction(const QString &action) override
    {
        // An item whose note has left the list offers no actions, so this one test turns away both
        // unknown names and vanished rows.
        if (actionNames().contains(action))
            run_later(_list, _id, action);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

    // The row's note may have a new title or text, or have been opened or closed, since a screen reader last
    // heard of it: it is told of what changed, since it keeps what it has read.
    void announce_changes()
    {
        const QString name = text(QAccessible::Name);
        if (name != _said_name) {
            _said_name = name;
            // Rows have no QObject, so the event carries the interface itself.
            QAccessibleEvent event(this, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&event);
        }
        const QString description = text(QAccessible::Description);
        if (description != _said_description) {
            _said_description = description;
            QAccessibleEvent event(this, QAccessible::DescriptionChanged);
            QAccessible::updateAccessibility(&event);
        }
    }

private:
    QPointer<VirtualList> _list;
    QString _id;
    QString _said_name;
    QString _said_description;
    // Built on demand inside a const method, hence mutable. Owned by this row.
    mutable RowButtonAccessible *_button = nullptr;
};

QAccessibleInterface *RowButtonAccessible::parent() const
{
    return _row;
}

QRect RowButtonAccessible::rect() const
{
    // right() is the last pixel inside, hence the + 1. In a row 300 wide and 40 high starting at
    // 0, the square begins at 299 - 8 - 40 + 1 = 252 and ends at 291, which leaves 8 pixels free.
    // The empty rectangle of a vanished row is passed on as it is.
    const QRect row = _row->rect();
    // The glyph stands at the row's right end.
    return row.isEmpty() ? row : QRect(row.right() - 8 - row.height() + 1, row.top(), row.height(), row.height());
}

class ListAccessible : public QAccessibleWidget {
public:
    explicit ListAccessible(VirtualList *list)
        : QAccessibleWidget(list, QAccessible::List)
    {
    }
    // The items belong to no QObject that would take them along, so they are released here
    // together with their buttons.
    ~ListAccessible() override
    {
        for (RowAccessible *item : std::as_const(_items))
            forget(item);
    }

    // The cast relies on factory() building this class for a VirtualList and nothing else.
    VirtualList *list() const { return static_cast<VirtualList *>(widget()); }

    int childCount() const override
    {
        ListRows *rows = rows_of(list());
        return rows ? rows->count() : QAccessibleWidget::childCount();
    }
    QAccessibleInterface *child(int index) const override
    {
        ListRows *rows = rows_of(list());
        if (!rows)
            return QAccessibleWidget::child(index);
        if (index < 0 || index >= rows->count())
            return nullptr;
        const QString id = rows->id(index);
        // The lookup adds an empty slot for a new id, and the next step fills it at once through
        // the reference. sync() depends on that, since it uses the stored items without a null
        // check.
        RowAccessible *&item = _items[id];
        if (!item)
            item = new RowAccessible(list(), id);
        return item;
    }
    // Knows only items already handed out by child(), and compares addresses without touching the
    // argument. An item whose note has gone gives -1 as well.
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!rows_of(list()))
            return QAccessibleWidget::indexOfChild(child);
        for (RowAccessible *item : std::as_const(_items)) {
            if (item == child)
                return item->row();
        }
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        ListRows *rows = rows_of(list());
        if (!rows)
            return QAccessibleWidget::childAt(x, y);
        // The point comes in screen coordinates and is brought into the frame, where row_rect()
        // measures. Rows are tested by geometry, so one not built as a widget is found too.
        const QPoint at = list()->frame()->mapFromGlobal(QPoint(x, y));
        for (int row = 0, count = rows->count(); row < count; ++row) {
            if (list()->row_rect(row).contains(at))
                return child(row);
        }
        return nullptr;
    }
    // An empty list says why, as its message does.
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Description && childCount() == 0) {
            for (const QLabel *label : list()->frame()->findChildren<QLabel *>()) {
                if (label->isVisible())
                    return label->text();
            }
        }
        return QAccessibleWidget::text(t);
    }
    // Rows never hold the real keyboard focus; the list does, and its current row stands in for
    // it. Without focus or a current row there is no such child.
    QAccessibleInterface *focusChild() const override
    {
        ListCursor *cursor = ListCursor::of(list());
        if (!cursor || !list()->hasFocus() || cursor->current() < 0)
            return nullptr;
        return child(cursor->current());
    }

    // Items of notes that have left the list go, the others say what changed in them, and screen readers are
    // told the list changed.
    void sync()
    {
        for (auto it = _items.begin(); it != _items.end();) {
            if (it.value()->row() < 0) {
                // The item has to be released before its entry goes, and erase() hands back the
                // next entry so that the walk can continue.
                forget(it.value());
                it = _items.erase(it);
            } else {
                it.value()->announce_changes();
                ++it;
            }
        }
        // Sent last, so that a reader asking for the children again meets none of the dropped
        // items.
        QAccessibleEvent event(this, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&event);
    }

private:
    static void forget(RowAccessible *item)
    {
        if (const QAccessible::Id id = QAccessible::uniqueId(item))
            QAccessible::deleteAccessibleInterface(id);
    }

    mutable QHash<QString, RowAccessible *> _items;
};

// Goes by the object's real type and ignores the class name. Null tells Qt that this factory has
// no answer for the object.
QAccessibleInterface *factory(const QString &, QObject *object)
{
    if (auto *list = qobject_cast<VirtualList *>(object))
        return new ListAccessible(list);
    return nullptr;
}

} // namespace

namespace list_accessibility {

void install()
{
    // A local static is initialised once, so repeated calls register the factory a single time.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

void current_moved(VirtualList *list, int row)
{
    if (!QAccessible::isActive() || !list->hasFocus())
        return;
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(list);
    // child() builds the item if no reader has asked for it before, and gives null for a row out
    // of range, in which case no event is sent.
    if (QAccessibleInterface *item = iface ? iface->child(row) : nullptr) {
        QAccessibleEvent event(item, QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    }
}

void rows_changed(VirtualList *list)
{
    // With no screen reader active, nothing is built or compared. Items made later start from the
    // texts of that moment.
    if (!QAccessible::isActive())
        return;
    // The cast also covers a null interface or one of another kind.
    if (auto *iface = dynamic_cast<ListAccessible *>(QAccessible::queryAccessibleInterface(list)))
        iface->sync();
}

} // namespace list_accessibility
