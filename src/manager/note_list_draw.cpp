#include "manager/note_list_panel.h"

#include "manager/list_rows.h"
#include "manager/manager_look.h"
#include "manager/note_row.h"
#include "manager/virtual_list.h"
#include "store/note_record.h"
#include "widgets/painting.h"

#include <QLabel>
#include <QLineEdit>

#include <algorithm>

using namespace manager_look;

void NoteListPanel::refresh_list()
{
    if (!canvas)
        return;
    const QString query = _current_search_query();
    // A typed character changed one record: its row moves, and a thousand others are not sorted again.
    const bool mended = !_list_order_stale
        && store::update_list_order(_list_order, _notes.json(), _replaced_since_redraw, query, sort_var);
    if (!mended)
        _list_order = store::list_order(_notes.json(), query, sort_var);
    const std::vector<std::string> replaced = std::move(_replaced_since_redraw);
    _replaced_since_redraw.clear();
    _list_order_stale = false;
    // A row still showing the note it showed, whose record and open state are as they were, is left alone. After
    // a full sort nothing is known of what changed, and every row is shown again.
    QSet<QString> open_now = _open_notes.id_set();
    const bool every_row = !mended || open_now != _open_at_redraw;
    _open_at_redraw = std::move(open_now);
    if (_list_order.empty()) {
        _show_empty_message(!query.isEmpty());
    } else {
        // Typing in any note redraws the list: the rows in view show their new notes in place, and only rows that
        // scroll into reach or out of it are built or destroyed.
        const int height = NoteRow::row_height();
        canvas->set_rows(
            static_cast<int>(_list_order.size()), {height + 6, 3, 2, height},
            [this](int index, QWidget *frame) { return _add_list_row(std::size_t(index), frame); },
            [this, every_row, &replaced](int index, QWidget *widget) {
                auto *row = static_cast<NoteRow *>(widget);
                const std::string_view id = _list_order.id(std::size_t(index));
                if (!every_row && std::find(replaced.begin(), replaced.end(), id) == replaced.end() &&
                    row->note_id == QString::fromUtf8(id.data(), qsizetype(id.size())))
                    return;
                _show_list_row(std::size_t(index), row);
            });
    }
    emit drawn(_list_order.size(), !query.isEmpty());
    if (list_cursor)
        list_cursor->rows_changed();
}

void NoteListPanel::_show_empty_message(bool searching)
{
    const QString text = store::list_message(searching);
    // The message already shown is kept: redrawing an empty list builds nothing.
    auto *shown = qobject_cast<QLabel *>(canvas->single());
    if (shown && shown->text() == text)
        return;
    auto *message = ui::make_label(text, 9, false, PLACEHOLDER_FG, WINDOW_BG, list_frame);
    message->setObjectName(QStringLiteral("list_message"));
    message->setAlignment(Qt::AlignCenter);
    message->setGeometry(0, 30, list_frame->width(), message->sizeHint().height());
    canvas->set_single(message, 30 + message->height() + 30);
}

store::ListEntry NoteListPanel::_list_entry(std::size_t index) const
{
    static const store::Json NO_RECORD = store::Json::object();
    const store::Json *record = store::find_record(_notes.json(), _list_order, index);
    store::ListEntry entry = store::list_entry(_list_order.id(index), record ? *record : NO_RECORD);
    if (_open_at_redraw.contains(entry.id))
        entry.title += store::OPEN_MARKER;
    return entry;
}

QWidget *NoteListPanel::_add_list_row(std::size_t index, QWidget *frame)
{
    const store::ListEntry entry = _list_entry(index);
    auto *row = new NoteRow(entry.id, entry.title, entry.preview, entry.color, frame);
    // The row may show another note after the next redraw: the id is read at the press. A copy, since the
    // command redraws the list, which changes the row's own.
    connect(row, &NoteRow::open_requested, this, [this, row] { emit open_requested(QString(row->note_id)); });
    connect(row, &NoteRow::trash_requested, this, [this, row] { emit trash_requested(QString(row->note_id)); });
    return row;
}

void NoteListPanel::_show_list_row(std::size_t index, NoteRow *row)
{
    const store::ListEntry entry = _list_entry(index);
    row->show_note(entry.id, entry.title, entry.preview, entry.color);
}

void NoteListPanel::_record_changed(const QString &id)
{
    std::string key = store::to_std(id);
    if (std::find(_replaced_since_redraw.begin(), _replaced_since_redraw.end(), key) == _replaced_since_redraw.end()) {
        // Many notes changed between two redraws (a batch of moves): one sort is cheaper than placing each.
        if (_replaced_since_redraw.size() >= 16)
            _list_order_stale = true;
        else
            _replaced_since_redraw.push_back(std::move(key));
    }
    redraw_unless_held();
}

void NoteListPanel::_maps_reset()
{
    _list_order_stale = true;
    redraw_unless_held();
}

void NoteListPanel::redraw_unless_held()
{
    if (_list_held > 0 || _closing)
        return;
    refresh_list();
}
