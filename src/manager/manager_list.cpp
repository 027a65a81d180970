#include "manager/manager_window.h"

#include <QPushButton>

// The manager's content: header, search, list, footer.
void ManagerWindow::_build_ui() {}

void ManagerWindow::_watch_search() {}

void ManagerWindow::refresh_list() {}

void ManagerWindow::_update_trash_badge() {}

void ManagerWindow::_focus_search() {}

void ManagerWindow::show_trash() {}

QPushButton *ManagerWindow::_make_dark_button(QWidget *, const QString &, std::function<void()>, const QString &,
                                              const QString &, bool)
{
    return nullptr;
}
