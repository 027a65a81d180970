#pragma once

// The manager's list as its rows are built, and records to fill it with, for the list tests.

#include "manager/manager_window.h"
#include "manager/note_row.h"
#include "manager/virtual_list.h"

#include <QList>
#include <QStringList>

namespace test_support {

// A stored record; a null title, colour or time is left out of it.
inline store::Json note(const char *title, const char *text, const char *color, const char *updated)
{
    store::Json record = store::Json::object();
    if (title)
        record["title"] = title;
    record["text"] = text;
    if (color)
        record["color"] = color;
    record["font_size"] = 13;
    record["always_on_top"] = false;
    record["geometry"] = "260x260+200+200";
    if (updated)
        record["updated"] = updated;
    return record;
}

// Notes put straight into the map, with no window open, then drawn.
inline void show_notes(ManagerWindow *manager, const store::Json &notes)
{
    manager->notes_data = notes;
    manager->refresh_list();
}

inline QList<NoteRow *> rows(ManagerWindow *manager)
{
    QList<NoteRow *> list;
    for (const int index : manager->list_panel()->canvas->built_rows())
        list.append(qobject_cast<NoteRow *>(manager->list_panel()->canvas->row_widget(index)));
    return list;
}

inline QStringList row_ids(ManagerWindow *manager)
{
    QStringList ids;
    for (NoteRow *row : rows(manager))
        ids.append(row->note_id);
    return ids;
}

inline QStringList row_titles(ManagerWindow *manager)
{
    QStringList titles;
    for (NoteRow *row : rows(manager))
        titles.append(row->title_line);
    return titles;
}

inline NoteRow *row_of(ManagerWindow *manager, const QString &id)
{
    for (NoteRow *row : rows(manager)) {
        if (row->note_id == id)
            return row;
    }
    return nullptr;
}

} // namespace test_support
