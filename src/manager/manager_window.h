#pragma once

#include "manager/open_notes.h"
#include "note/sticky_note.h"
#include "store/file_sync.h"
#include "store/note_list.h"
#include "store/note_record.h"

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

    // Every change to a record goes through the maps' own calls, which report it to the next write.
    store::RecordMap notes_data;
    store::RecordMap trash_data;
    OpenNotes open_notes;
    // The base of merges with changes other programs make to the data file.
    store::FileSync *file_sync = nullptr;

    // Every write of the data file: what another program changed there since is merged in first. The file is
    // written by a thread of its own; write_data returns once it holds the maps ("at once": a window going away,
    // a command), write_data_in_background at once (a deferred write after typing).
    void write_data();
    void write_data_in_background();
    // Takes in a change another program made while nothing was to be written.
    void take_disk_changes();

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
    void hide_app();
    void quit_app();
    // Writes or removes the autostart entry; the menu's tick follows the file.
    void set_start_at_login(bool on);

    // Whether the desktop offers a system tray now.
    static bool HAS_TRAY();
    // The tray icon now, or once a tray comes.
    void _offer_tray();
    void _start_tray();
    static QImage _make_default_tray_image();
    // The tray's picture: the decoded file when it exists (none when it cannot be decoded), else the drawn one.
    static std::optional<QImage> _tray_image(const QString &png_path);

    // The list, the search field and the trash count.
    void refresh_list();
    // A note's record was replaced in place: the next redraw moves that row alone. Any other change to the maps
    // that keeps their ids where they were goes through here too, or through list_order_stale.
    void record_replaced(const QString &id);
    // The maps changed in ways the list cannot follow record by record (a merge, a load): the next redraw sorts
    // every note again.
    void list_order_stale() { _list_order_stale = true; }
    void _update_trash_badge();
    void _focus_search();
    void _set_search_placeholder();
    void _clear_search_placeholder();
    QString _current_search_query() const;
    void show_trash();
    void _set_sort(const QString &mode);

    flat_button::FlatButton *_make_dark_button(QWidget *parent, const QString &text, std::function<void()> command,
                                               const QString &fg = QStringLiteral("white"),
                                               const QString &tooltip = {}, bool small = false);

    static QString _resource_path(const QString &relative_path);
    // Beside the program (the build tree, an unpacked copy), else in the data directory of an installation
    // relative to the program, so that a moved installation still finds its files.
    static QString _resource_path_from(const QString &program_dir, const QString &relative_path);

    // Keeps a top-level window (a trash window) alive no longer than the manager.
    void adopt_window(QWidget *window);

    QString sort_var = QStringLiteral("수정순");
    QLineEdit *search_entry = nullptr;
    QString _search_placeholder;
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
    // The list as the last redraw ordered it, and the notes open then; rows are built from them as they
    // scroll into view.
    store::ListOrder list_order;
    QSet<QString> _open_at_redraw;
    // Records replaced since the last redraw, and whether anything else may have changed.
    std::vector<std::string> _replaced_since_redraw;
    bool _list_order_stale = true;
    QSystemTrayIcon *_tray_icon = nullptr;
    QIcon _tk_icon;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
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
    void _show_disk_records(const std::vector<std::string> &ids);
    void _write_data(store::FileSync::Wait wait);

    // Inside it, writes "at once" are handed over without waiting, and its end waits for the last of them: many
    // windows going away together wait for the disk once.
    class WriteBatch {
    public:
        explicit WriteBatch(ManagerWindow *manager);
        ~WriteBatch();
        WriteBatch(const WriteBatch &) = delete;
        WriteBatch &operator=(const WriteBatch &) = delete;

    private:
        ManagerWindow *manager;
    };
    int _write_batch = 0;

    QList<QPointer<QWidget>> _owned_windows;
    bool _closing = false;
};
