/*
 * Presents the trash window's drawn rows to a ListCursor, so that they can be read by assistive
 * tools and worked from the keyboard. The adapter keeps no data: it reads the window's rows and
 * tick flags on demand, so a row number holds only until the next render. _bind_keyboard needs the
 * widgets to exist already and must run before the first render, which uses list_cursor.
 */
#include "manager/list_accessibility.h"
#include "manager/list_rows.h"
#include "manager/trash_window.h"
#include "manager/virtual_list.h"
#include "widgets/flat_button.h"

#include <QAccessible>
#include <QCheckBox>
#include <QPointer>

namespace {

const QString RESTORE_ACTION = QStringLiteral("복원");
const QString DELETE_ACTION = QStringLiteral("영구 삭제");

class TrashListRows : public ListRows {
public:
    explicit TrashListRows(TrashWindow *window)
        : _window(window)
    {
    }

    int count() const override { return static_cast<int>(_window->rows.size()); }
    QString id(int row) const override { return _window->rows[std::size_t(row)].id; }
    QString name(int row) const override { return _window->rows[std::size_t(row)].title; }
    QString description(int row) const override { return _window->rows[std::size_t(row)].preview; }
    QColor frame_colour(int row) const override
    {
        return QColor(store::palette_lookup(_window->rows[std::size_t(row)].color).text);
    }
    QStringList actions() const override
    {
        return {QAccessibleActionInterface::toggleAction(), RESTORE_ACTION, DELETE_ACTION};
    }
    void trigger(int row, const QString &action) override
    {
        // Taken as a copy: permanent_delete holds it by reference while its dialog is open, and a
        // render replaces the rows it came from.
        const QString note_id = id(row);
        if (action == QAccessibleActionInterface::toggleAction()) {
            _toggle(row);
            return;
        }
        // As the row's buttons do: the action, then a redraw whatever it did.
        const QPointer<TrashWindow> alive(_window);
        if (action == RESTORE_ACTION)
            _window->restore(note_id);
        else if (action == DELETE_ACTION)
            _window->permanent_delete(note_id);
        else
            return;
        if (alive)
            _window->render();
    }
    void key(int row, Key key) override
    {
        // Whatever is neither Space nor Enter counts as delete, so a value added to Key would
        // delete too unless it gets its own case here.
        trigger(row, key == Key::Space   ? QAccessibleActionInterface::toggleAction()
                     : key == Key::Enter ? RESTORE_ACTION
                                         : DELETE_ACTION);
    }
    bool checkable() const override { return true; }
    bool checked(int row) const override { return _window->check_vars.value(id(row)); }

private:
    void _toggle(int row)
    {
        const QString note_id = id(row);
        const bool on = !_window->check_vars.value(note_id);
        // The row's own tick box, when the row is built, so that it shows the change.
        QWidget *built = _window->list_area->row_widget(row);
        // Ticking a built row's box emits toggled, whose handler from _build_row stores the flag.
        // For a row out of reach the flag is stored directly, and _build_row reads it later.
        if (auto *tick = built ? built->findChild<QCheckBox *>(QStringLiteral("tick")) : nullptr)
            tick->setChecked(on);
        else
            _window->check_vars.set(note_id, on);
    }

    TrashWindow *_window;
};

} // namespace

TrashWindow::~TrashWindow()
{
    // It reads the rows, which go before the list widget does.
    delete list_cursor;
}

void TrashWindow::_bind_keyboard()
{
    list_accessibility::install();
    list_area->setAccessibleName(QStringLiteral("휴지통 목록"));
    list_cursor = new ListCursor(list_area, std::make_unique<TrashListRows>(this));
    select_all_cb->setFocusPolicy(Qt::TabFocus);
    selected_del_btn->setFocusPolicy(Qt::TabFocus);
    empty_btn->setFocusPolicy(Qt::TabFocus);
    // Links neighbours pairwise, so four widgets take three calls.
    const QList<QWidget *> order{select_all_cb, selected_del_btn, list_area, empty_btn};
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}
