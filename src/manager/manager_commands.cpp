#include "manager/manager_window.h"

#include "note/sticky_note.h"

// The note commands arrive with the note windows.
StickyNote *ManagerWindow::create_note()
{
    return nullptr;
}

void ManagerWindow::open_note(const QString &) {}

void ManagerWindow::open_all_notes() {}

void ManagerWindow::hide_all_notes() {}

void ManagerWindow::delete_note(const QString &) {}

void ManagerWindow::_restore_all_notes() {}
