#pragma once

#include "store/note_record.h"
#include "widgets/flat_button.h"

#include <QFont>
#include <QImage>
#include <QList>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

class ManagerWindow;
class NoteEditor;
class GlyphLabel;
class QFrame;
class QLabel;
class QScrollBar;
class QMouseEvent;

// One open note: a borderless window in the note's palette colours. It keeps its record in the manager's
// notes_data current and writes the data file shortly after each change, or at once when it goes away.
class StickyNote : public QWidget {
    Q_OBJECT

public:
    static constexpr int MIN_W = store::MIN_W;
    static constexpr int MIN_H = store::MIN_H;
    static constexpr int EDGE_THICKNESS = 3;
    static constexpr int CORNER_THICKNESS = 7;

    // Windows restored or reopened in bulk come up without taking the focus; one the user asked for comes first.
    enum class Opening { quiet, in_front };

    // `master` is the window whose screen is measured for the placement; the manager passes itself as both.
    StickyNote(QWidget *master, ManagerWindow *manager, const QString &note_id = {},
               const store::Json &note_data = store::Json::object(), Opening opening = Opening::quiet);
    ~StickyNote() override;

    ManagerWindow *const manager;
    QString note_id;
    QString color_name;
    int font_size = store::DEFAULT_FONT_SIZE;
    bool always_on_top = false;
    QString text_content;
    QString title_text;

    // Look and note menu.
    void apply_color(const QString &color_name);
    void show_color_menu(const QPoint &global_pos);
    void set_size(int w, int h);
    void set_font_size(int size);
    void toggle_pin();
    // The note menu, opened from the keyboard next to the caret.
    void _open_menu_at_caret();

    // Capture, saving and closing.
    void _on_text_change();
    // Takes in what is typed but not yet captured: the input method's unfinished composition and a capture
    // still waiting for the idle loop. Every path that hides or ends the window runs it first.
    void _finish_typing();
    void save(bool immediate = false);
    // Shows `record` (another program's version of this note) in this window as it stands: focus, caret and
    // scroll position stay where the new text allows.
    void reload(const store::Json &record);
    void hide_note();
    void close_note();
    void _delete_to_trash();
    QString _safe_geometry() const;
    // After a monitor has gone: a note that stood on it moves onto one that remains, as it would at its opening.
    void keep_on_monitors();

    // The resize handles in window coordinates: the sides 3 px wide, then the 7 px corners above them.
    QList<std::pair<QString, QRect>> edge_zones() const;
    // The direction of the handle at `inside` ("n", "se", ...), or empty off the handles.
    QString edge_at(const QPoint &inside) const;
    // A change of the record still waiting for its write.
    bool save_pending() const;
    // Typing not yet taken into the record: the window keeps it over a record that comes from disk.
    bool typing_pending() const { return _capture_idle.isActive(); }

    // Formatting and pictures.
    void _ensure_tag_font(const QString &tag, std::optional<int> size = std::nullopt,
                          std::optional<QFont::Weight> weight = std::nullopt, std::optional<bool> italic = std::nullopt);
    void toggle_bold();
    void apply_font_size_to_selection(int size);
    void choose_text_color();
    void toggle_bullet();
    void insert_image_dialog();
    void insert_image_from_path(const QString &path);

    flat_button::FlatButton *_make_toolbar_button(QWidget *parent, const QString &text,
                                                  std::function<void()> command, const QString &tooltip = {},
                                                  bool bold = false, bool small = false);
    // A menu button: the caller attaches its drop-down menu with setMenu().
    flat_button::FlatButton *_make_toolbar_menubutton(QWidget *parent, const QString &text,
                                                      const QString &tooltip = {});

    QFrame *title_bar = nullptr;
    GlyphLabel *btn_new = nullptr;
    GlyphLabel *btn_menu = nullptr;
    GlyphLabel *btn_pin = nullptr;
    GlyphLabel *btn_close = nullptr;
    QFrame *toolbar = nullptr;
    NoteEditor *text_widget = nullptr;
    QFrame *footer = nullptr;
    QLabel *credit_label = nullptr;
    QLabel *resize_grip = nullptr;

    QList<flat_button::FlatButton *> _toolbar_buttons;
    // One widget shaped to the resize handles along the sides and at the corners.
    QWidget *edge_frame = nullptr;
    QList<QImage> _images;
    QString _btn_bg;
    QString _btn_hover;
    QString _btn_fg;

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _compute_toolbar_colors();
    void _build_ui();
    void _build_title_bar();
    void _build_toolbar();
    void _build_body();
    void _build_footer();
    void _bind_drag();
    void _bind_keys();
    void _name_editor();
    // The menu key or Shift+F10 in the editor opens the note menu; true when it did.
    bool _menu_key_event(QObject *watched, QEvent *event);
    void _bind_edge_resize();
    void _paint_edges();
    // Hands the gesture to the window manager; false where it refuses (no window manager, or one that cannot).
    bool _start_system_gesture(const QString &direction);
    // The window was moved or resized: once it holds still, the record takes where it really is.
    void _window_placed();
    void _take_settled_placement();
    void _start_move(QMouseEvent *event);
    void _do_move(QMouseEvent *event);
    void _start_edge_resize(const QString &direction, QMouseEvent *event);
    void _do_edge_resize(QMouseEvent *event);
    void _apply_placement(const QString &geometry);
    // A new note steps aside from open notes that stand exactly where it would open.
    QString _placement_off_open_notes(const QString &placement) const;
    void _set_on_top(bool on);
    void _paint_pin();
    void _paint_editor();
    void _schedule_capture(bool forced);
    void _run_scheduled_capture();
    // Keeps `text` as the note's text and title, saves, and redraws the list.
    void _take_text(QString text);
    // From here on nothing the editor does reaches the note: no capture, no deferred write.
    void _stop_listening();
    void _destroy();
    void _render_images_in_text();

    // A new note's record has no placement yet; until the window is shown it takes the one it was given.
    QString _new_placement;
    // Until its first show the native window holds only what Qt itself put on it.
    bool _mapped_before = false;

    // The capture put off until the event loop is idle; forced by a key release, otherwise only on a change.
    QTimer _capture_idle;
    bool _capture_forced = false;
    // Showing a record from disk, which is not saved back.
    bool _reloading = false;

    int _drag_x = 0;
    int _drag_y = 0;
    QString _resize_dir;
    int _resize_start_w = 0;
    int _resize_start_h = 0;
    int _resize_start_x = 0;
    int _resize_start_y = 0;
    int _resize_start_mx = 0;
    int _resize_start_my = 0;
    bool _moving = false;
    // Where the server has the window when that differs from geometry(): a window manager may have kept the
    // window's own request from going where it asked without telling Qt. Dropped at the next move or resize.
    std::optional<QRect> _placement_found;
    // Where the window was put when it was made, or stood when it was last saved.
    QRect _placement_saved;
    QTimer _placement_settle;
    // A note restored without the focus is raised once it is mapped: some window managers put a window mapped
    // without the focus below the focused one.
    bool _raise_when_exposed = false;
};
