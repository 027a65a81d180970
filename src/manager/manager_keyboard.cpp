#include "manager/list_accessibility.h"
#include "manager/list_rows.h"
#include "manager/manager_window.h"
#include "manager/virtual_list.h"
#include "widgets/accessibility.h"
#include "widgets/flat_button.h"
#include "widgets/key_filter.h"

#include <QLineEdit>

namespace {

const QString OPEN_ACTION = QStringLiteral("열기");
const QString TRASH_ACTION = QStringLiteral("휴지통으로 이동");

class NoteListRows : public ListRows {
public:
    explicit NoteListRows(ManagerWindow *manager)
        : _manager(manager)
    {
    }

    int count() const override { return static_cast<int>(_manager->list_order().size()); }
    QString id(int row) const override
    {
        const std::string_view id = _manager->list_order().id(std::size_t(row));
        return QString::fromUtf8(id.data(), static_cast<qsizetype>(id.size()));
    }
    QString name(int row) const override
    {
        const store::ListEntry entry = _entry(row);
        return _manager->open_notes.contains(entry.id) ? entry.title + QStringLiteral(", 열림") : entry.title;
    }
    QString description(int row) const override { return _entry(row).preview; }
    QColor frame_colour(int row) const override { return QColor(store::palette_lookup(_entry(row).color).text); }
    QStringList actions() const override { return {OPEN_ACTION, TRASH_ACTION}; }
    void trigger(int row, const QString &action) override
    {
        if (action == OPEN_ACTION)
            _manager->open_note(id(row));
        else if (action == TRASH_ACTION)
            _manager->delete_note(id(row));
    }
    void key(int row, Key key) override { trigger(row, key == Key::Delete ? TRASH_ACTION : OPEN_ACTION); }
    QString button() const override { return TRASH_ACTION; }

private:
    store::ListEntry _entry(int row) const
    {
        const store::Json *record =
            store::find_record(_manager->notes_data.json(), _manager->list_order(), std::size_t(row));
        return store::list_entry(_manager->list_order().id(std::size_t(row)),
                                 record ? *record : store::Json::object());
    }

    ManagerWindow *_manager;
};

} // namespace

void ManagerWindow::_bind_keyboard()
{
    accessibility::install();
    list_accessibility::install();
    canvas->setAccessibleName(QStringLiteral("메모 목록"));
    list_cursor = new ListCursor(canvas, std::make_unique<NoteListRows>(this));

    // Tab reaches the field, which counts as asking for it; activating the window does not, so the window
    // itself holds the focus until the user moves it.
    search_entry->setFocusPolicy(Qt::StrongFocus);
    for (QWidget *button : {static_cast<QWidget *>(sort_menu), static_cast<QWidget *>(show_all_btn),
                            static_cast<QWidget *>(hide_all_btn), static_cast<QWidget *>(trash_btn),
                            static_cast<QWidget *>(new_btn)})
        button->setFocusPolicy(Qt::TabFocus);
    const QList<QWidget *> order{search_entry, sort_menu, show_all_btn, hide_all_btn, canvas, trash_btn, new_btn};
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
    setFocus(Qt::OtherFocusReason);
    // From the window itself the walk starts at either end of that order.
    new KeyFilter(this, [this](QKeyEvent *event) {
        if (event->key() != Qt::Key_Tab && event->key() != Qt::Key_Backtab)
            return false;
        const bool back = event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier);
        (back ? static_cast<QWidget *>(new_btn) : static_cast<QWidget *>(search_entry))->setFocus(
            back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
        return true;
    });

    new KeyFilter(search_entry, [this](QKeyEvent *event) {
        if (event->modifiers() != Qt::NoModifier && event->modifiers() != Qt::KeypadModifier)
            return false;
        if (event->key() == Qt::Key_Escape) {
            search_entry->clear();
            return true;
        }
        if (event->key() == Qt::Key_Down && list_cursor->rows()->count() > 0) {
            canvas->setFocus(Qt::TabFocusReason);
            list_cursor->set_current(0);
            return true;
        }
        return false;
    });
}
