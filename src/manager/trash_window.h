#pragma once

#include "store/note_list.h"

#include <QHash>
#include <QStringList>
#include <QWidget>
#include <vector>

class ListCursor;
class ManagerWindow;
class QCheckBox;
class QLabel;
class VirtualList;
namespace flat_button {
class FlatButton;
}

// The tick flags of one trash window, by note id, in the order they were made.
class CheckVars {
public:
    bool contains(const QString &id) const { return _flags.contains(id); }
    bool value(const QString &id) const { return _flags.value(id, false); }
    // Makes the flag (off) if it is missing.
    void ensure(const QString &id);
    void set(const QString &id, bool on);
    void remove(const QString &id);
    void clear();
    // Keeps only the flags whose id `keep` accepts.
    template<typename Keep>
    void retain(Keep keep)
    {
        QStringList kept;
        for (const QString &id : std::as_const(_order)) {
            if (keep(id))
                kept.append(id);
            else
                _flags.remove(id);
        }
        _order = kept;
    }
    const QStringList &ids() const { return _order; }

private:
    QStringList _order;
    QHash<QString, bool> _flags;
};

// Lists the notes in the trash and restores or removes them. Every call of show_trash makes a new one; it draws
// its rows when it opens and again only after its own actions.
class TrashWindow : public QWidget {
    Q_OBJECT

public:
    explicit TrashWindow(ManagerWindow *manager);
    ~TrashWindow() override;

    ManagerWindow *const manager;
    CheckVars check_vars;
    bool select_all_var = false;
    QLabel *count_label = nullptr;
    QCheckBox *select_all_cb = nullptr;
    flat_button::FlatButton *selected_del_btn = nullptr;
    VirtualList *list_area = nullptr;
    // The keyboard's current row.
    ListCursor *list_cursor = nullptr;
    flat_button::FlatButton *empty_btn = nullptr;
    // The rows of the last drawing, newest first.
    std::vector<store::ListEntry> rows;

    void render();
    QStringList checked_ids() const;
    void toggle_select_all();
    void restore(const QString &note_id);
    void permanent_delete(const QString &note_id);
    void delete_selected();
    void empty_trash();

private:
    void _build_ui();
    void _bind_keyboard();
    QWidget *_build_row(const store::ListEntry &entry, QWidget *frame);
    int _row_height();
    void _set_select_all(bool on);
    void _set_enabled(flat_button::FlatButton *button, bool enabled);

    int _row_h = 0;
};
