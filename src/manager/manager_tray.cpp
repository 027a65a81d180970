/*
 * Tray hooks that do nothing: the default image is null.
 */
#include "manager/manager_window.h"

void ManagerWindow::_start_tray() {}

QImage ManagerWindow::_make_default_tray_image() const
{
    return {};
}
