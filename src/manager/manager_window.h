#pragma once

#include "manager/open_notes.h"
#include "note/sticky_note.h"
#include "store/note_list.h"
#include "store/note_record.h"
#include "store/note_store.h"

#include <QIcon>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QSystemTrayIcon;
class StickyNote;
class ListCursor;
class VirtualList;
class NoteRow;
namespace flat_button {
class FlatButton;
}

// The application's root window: it owns every note record for the whole run and every other window.
class ManagerWindow : public QWidget {
    Q_OBJECT

public:
    ManagerWindow();
    ~ManagerWindow() override;

private:
    // Made before the names below that refer to its maps.
    store::NoteStore *const _store;

public:
    store::NoteStore &note_store() const { return *_store; }
    // The store's maps. Windows read them; every change goes through the store's operations, whose signals
    // redraw the list, the trash windows and the badge.
    store::RecordMap &notes_data;
    store::RecordMap &trash_data;
    OpenNotes open_notes;

    // Note commands.
    StickyNote *create_note();
    // A new note as "＋ 새 메모" makes it, with `text` put in as if typed.
    StickyNote *create_note_with_text(const QString &text);
    // A note the user picked comes in front with the focus; "모두 열기" opens the closed ones quietly.
    void open_note(const QString &note_id, StickyNote::Opening opening = StickyNote::Opening::in_front);
    void open_all_notes();
    void hide_all_notes();
    void delete_note(const QString &note_id);
    void on_manager_close();

    // The tray menu's actions, also asked for by a second start of the program: each posts its work to the
    // event loop, so a menu never runs window operations from inside its own event handling.
    void show_app();
    void quit_app();

    // Whether the desktop offers a system tray now.
    static bool HAS_TRAY();
    // The tray icon now, or once a tray comes.
    void _offer_tray();
    void _start_tray();
    static QImage _make_default_tray_image();
    // The tray's picture: the decoded file when it exists (none when it cannot be decoded), else the drawn one.
    static std::optional<QImage> _tray_image(const QString &png_path);

    // The list, the search field and the trash count, drawn again from the maps.
    void refresh_list();
    void _update_trash_badge();
    void _focus_search();
    QString _current_search_query() const;
    void show_trash();
    void _set_sort(const QString &mode);

    flat_button::FlatButton *_make_dark_button(QWidget *parent, const QString &text, std::function<void()> command,
                                               const QString &fg = QStringLiteral("white"),
                                               const QString &tooltip = {}, bool small = false);

    // Beside the program (the build tree, an unpacked copy), else in the data directory of an installation
    // relative to the program, so that a moved installation still finds its files.
    static QString _resource_path_from(const QString &program_dir, const QString &relative_path);


    QString sort_var = QStringLiteral("수정순");
    QLineEdit *search_entry = nullptr;
    bool _search_is_placeholder = false;
    flat_button::FlatButton *sort_menu = nullptr;
    flat_button::FlatButton *new_btn = nullptr;
    flat_button::FlatButton *show_all_btn = nullptr;
    flat_button::FlatButton *hide_all_btn = nullptr;
    VirtualList *canvas = nullptr;
    // The keyboard's current row of the list.
    ListCursor *list_cursor = nullptr;
    QWidget *list_frame = nullptr;
    QLabel *status_label = nullptr;
    flat_button::FlatButton *trash_btn = nullptr;
    QSystemTrayIcon *_tray_icon = nullptr;
    // The list as the last redraw ordered it.
    const store::ListOrder &list_order() const { return _list_order; }

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The tray menu's other action, posted to the event loop as show_app is.
    void hide_app();
    // Writes or removes the autostart entry; the menu's tick follows the file.
    void set_start_at_login(bool on);
    void _set_search_placeholder();
    void _clear_search_placeholder();
    static QString _resource_path(const QString &relative_path);
    // Keeps a top-level window (a trash window) alive no longer than the manager.
    void adopt_window(QWidget *window);

    QString _search_placeholder;
    QIcon _tk_icon;
    // The list as the last redraw ordered it, and the notes open then; rows are built from them as they
    // scroll into view.
    store::ListOrder _list_order;
    QSet<QString> _open_at_redraw;
    // Notes whose records changed since the last redraw, and whether anything else may have changed.
    std::vector<std::string> _replaced_since_redraw;
    bool _list_order_stale = true;
    // While above zero the list only collects what changed (windows opening in bulk); redrawn when it drops.
    int _list_held = 0;

    void _load_app_icon();
    void _build_ui();
    void _build_header();
    void _build_toolbar();
    void _build_bulk_buttons();
    void _build_list();
    void _build_footer();
    void _watch_search();
    void _bind_keyboard();
    // Row `index` of the list as last ordered, with the open marker when its note was open then.
    store::ListEntry _list_entry(std::size_t index) const;
    QWidget *_add_list_row(std::size_t index, QWidget *frame);
    void _show_list_row(std::size_t index, NoteRow *row);
    void _restore_all_notes();
    // A note whose monitor goes away while the program runs moves onto one that remains.
    void _watch_monitors();
    void _bind_shortcuts();
    void _destroy_windows();
    void _show_disk_records(const QStringList &ids, const QStringList &arrived);
    // A merge's notice in the footer for NOTICE_MS, also said to a screen reader; the list's count comes back after.
    void _show_notice(const QString &text);
    static constexpr int NOTICE_MS = 8000;
    QString _notice;
    QTimer *_notice_timer = nullptr;
    void _record_changed(const QString &id);
    void _maps_reset();
    void _trash_changed();
    void _redraw_unless_held();
    // A note window for the record, registered as open; the list is redrawn once it is.
    StickyNote *_open_window(const QString &id, const store::Json &record, StickyNote::Opening opening);

    QList<QPointer<QWidget>> _owned_windows;
    bool _closing = false;
};
