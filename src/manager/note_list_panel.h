#pragma once

#include "manager/open_notes.h"
#include "store/note_list.h"
#include "store/note_store.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <string>
#include <vector>

class QEvent;
class QLineEdit;
class QWidget;
class ListCursor;
class NoteRow;
class VirtualList;
namespace flat_button {
class FlatButton;
}

// The manager's list of notes: the search field, the sort menu and the rows, ordered from the store's map and
// kept in step with its signals. The window around it places the two strips it builds and carries out the
// commands its rows ask for.
class NoteListPanel : public QObject {
    Q_OBJECT

public:
    NoteListPanel(store::NoteStore &store, const OpenNotes &open_notes, QObject *parent);
    ~NoteListPanel() override;

    // The strips, made as children of `window` in the order they are asked for, so that the window's
    // layout and focus chain stay in its hands.
    QWidget *build_toolbar(QWidget *window);
    QWidget *build_list(QWidget *window);
    // Once both strips exist: the rows' keyboard cursor and the field's own keys.
    void bind_keyboard();

    // The list and its count, drawn again from the map.
    void refresh_list();
    void _focus_search();
    QString _current_search_query() const;
    void _set_sort(const QString &mode);
    // The list as the last redraw ordered it.
    const store::ListOrder &list_order() const { return _list_order; }

    // While a hold is on the list only collects what changed (windows opening in bulk); it is redrawn by
    // whoever lets go, when that suits them.
    void hold() { ++_list_held; }
    void release() { --_list_held; }
    void redraw_unless_held();
    // The program is going away: the windows save one after the other and nobody sees the list any more.
    void close() { _closing = true; }

    QString sort_var = QStringLiteral("수정순");
    QLineEdit *search_entry = nullptr;
    bool _search_is_placeholder = false;
    flat_button::FlatButton *sort_menu = nullptr;
    VirtualList *canvas = nullptr;
    // The keyboard's current row of the list.
    ListCursor *list_cursor = nullptr;
    QWidget *list_frame = nullptr;

signals:
    // A row's own commands, by note id.
    void open_requested(const QString &note_id);
    void trash_requested(const QString &note_id);
    // After every redraw, before the cursor finds its row again: how many rows it shows and whether a search
    // chose them.
    void drawn(std::size_t shown, bool searching);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _set_search_placeholder();
    void _clear_search_placeholder();
    void _record_changed(const QString &id);
    void _maps_reset();
    void _show_empty_message(bool searching);
    // Row `index` of the list as last ordered, with the open marker when its note was open then.
    store::ListEntry _list_entry(std::size_t index) const;
    QWidget *_add_list_row(std::size_t index, QWidget *frame);
    void _show_list_row(std::size_t index, NoteRow *row);

    store::RecordMap &_notes;
    const OpenNotes &_open_notes;
    QString _search_placeholder;
    // The list as the last redraw ordered it, and the notes open then; rows are built from them as they
    // scroll into view.
    store::ListOrder _list_order;
    QSet<QString> _open_at_redraw;
    // Notes whose records changed since the last redraw, and whether anything else may have changed.
    std::vector<std::string> _replaced_since_redraw;
    bool _list_order_stale = true;
    int _list_held = 0;
    bool _closing = false;
};
