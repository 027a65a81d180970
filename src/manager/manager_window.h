#pragma once

#include "manager/app_tray.h"
#include "manager/note_list_panel.h"
#include "manager/open_notes.h"
#include "note/sticky_note.h"
#include "store/note_record.h"
#include "store/note_store.h"

#include <QIcon>
#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class StickyNote;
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

    // The list of notes with its search field and sort menu; the tray icon, which stays empty until a tray is there.
    NoteListPanel *list_panel() const { return _list; }
    AppTray *tray() const { return _tray; }
    // The list and the trash count, drawn again from the maps.
    void refresh_list();
    void _update_trash_badge();
    void show_trash();

    flat_button::FlatButton *_make_dark_button(QWidget *parent, const QString &text, std::function<void()> command,
                                               const QString &fg = QStringLiteral("white"),
                                               const QString &tooltip = {}, bool small = false);

    // Beside the program (the build tree, an unpacked copy), else in the data directory of an installation
    // relative to the program, so that a moved installation still finds its files.
    static QString _resource_path_from(const QString &program_dir, const QString &relative_path);

    flat_button::FlatButton *new_btn = nullptr;
    flat_button::FlatButton *show_all_btn = nullptr;
    flat_button::FlatButton *hide_all_btn = nullptr;
    QLabel *status_label = nullptr;
    flat_button::FlatButton *trash_btn = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // The tray menu's other action, posted to the event loop as show_app is.
    void hide_app();
    static QString _resource_path(const QString &relative_path);
    // Keeps a top-level window (a trash window) alive no longer than the manager.
    void adopt_window(QWidget *window);

    QIcon _tk_icon;
    NoteListPanel *_list = nullptr;
    AppTray *_tray = nullptr;

    void _load_app_icon();
    void _build_ui();
    void _build_header();
    void _build_bulk_buttons();
    void _build_footer();
    void _bind_keyboard();
    // The footer's count of what the list shows.
    void _show_list_status(std::size_t shown, bool searching);
    void _restore_all_notes();
    // A note whose monitor goes away while the program runs moves onto one that remains.
    void _watch_monitors();
    void _bind_shortcuts();
    void _destroy_windows();
    void _show_disk_records(const QStringList &ids, const QStringList &arrived);
    // A merge's notice in the footer for NOTICE_MS, also said to a screen reader; the list's count comes back after.
    void _show_notice(const QString &text);
    void _end_notice();
    static constexpr int NOTICE_MS = 8000;
    QString _notice;
    QTimer *_notice_timer = nullptr;
    void _trash_changed();
    // A note window for the record, registered as open; the list is redrawn once it is.
    StickyNote *_open_window(const QString &id, const store::Json &record, StickyNote::Opening opening);

    QList<QPointer<QWidget>> _owned_windows;
    bool _closing = false;
};
