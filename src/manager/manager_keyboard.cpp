/*
 * Sets up the manager window for the keyboard in one pass: accessibility support, the list's own
 * keys, the Tab order, and a filter for Tab pressed on the window itself.
 */
#include "manager/list_accessibility.h"
#include "manager/manager_window.h"
#include "manager/virtual_list.h"
#include "widgets/accessibility.h"
#include "widgets/flat_button.h"
#include "widgets/key_filter.h"

#include <QLineEdit>

// Uses the buttons and list widgets that _build_ui makes, so it must run after that.
void ManagerWindow::_bind_keyboard()
{
    accessibility::install();
    list_accessibility::install();
    _list->bind_keyboard();

    // Tab reaches these buttons, but a click on one leaves the focus where it was.
    for (QWidget *button : {static_cast<QWidget *>(_list->sort_menu), static_cast<QWidget *>(show_all_btn),
                            static_cast<QWidget *>(hide_all_btn), static_cast<QWidget *>(trash_btn),
                            static_cast<QWidget *>(new_btn)})
        button->setFocusPolicy(Qt::TabFocus);
    const QList<QWidget *> order{_list->search_entry, _list->sort_menu, show_all_btn, hide_all_btn, _list->canvas,
                                 trash_btn, new_btn};
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
    setFocus(Qt::OtherFocusReason);
    // From the window itself the walk starts at either end of that order.
    new KeyFilter(this, [this](QKeyEvent *event) {
        if (event->key() != Qt::Key_Tab && event->key() != Qt::Key_Backtab)
            return false;
        // Qt usually reports Shift+Tab as Backtab; a plain Tab with Shift held counts as backwards
        // too.
        const bool back = event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier);
        (back ? static_cast<QWidget *>(new_btn) : static_cast<QWidget *>(_list->search_entry))->setFocus(
            back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
        return true;
    });
}
