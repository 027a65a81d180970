#include "manager/manager_window.h"

#include "manager/list_rows.h"
#include "note/sticky_note.h"
#include "store/data_file.h"
#include "widgets/dialogs.h"
#include "widgets/monitors.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QKeySequence>
#include <QPalette>
#include <QShortcut>
#include <QSystemTrayIcon>
#include <QTimer>

#include <malloc.h>

namespace {

// Whether the letter of a key event comes out in upper case. Under X11 the event carries the key's symbol,
// which Caps Lock has already turned into the capital; the text alone cannot tell, since Control turns both
// cases into the same control character.
bool letter_in_upper_case(const QKeyEvent *key)
{
    const QString text = key->text();
    if (text.size() == 1 && text.front().isLetter())
        return text.front().isUpper();
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        const quint32 symbol = key->nativeVirtualKey();
        return symbol >= 'A' && symbol <= 'Z';
    }
    return false;
}

// The application's shortcuts are Control with a lower-case letter: with Caps Lock on the key is typing, as
// it is with Shift, and the shortcut does not fire.
class UpperCaseShortcutGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ShortcutOverride) {
            const auto *key = static_cast<QKeyEvent *>(event);
            const bool ours = key->key() == Qt::Key_N || key->key() == Qt::Key_F;
            if (ours && key->modifiers() == Qt::ControlModifier && letter_in_upper_case(key)) {
                // Accepted here, the key goes to the focused widget as an ordinary key press instead.
                event->accept();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

ManagerWindow::ManagerWindow()
    : _store(new store::NoteStore(this))
    , notes_data(_store->notes_map())
    , trash_data(_store->trash_map())
{
    setWindowTitle(store::APP_NAME);
    resize(340, 460);
    move(store::on_primary(monitors::current(), QPoint(80, 80)));
    setMinimumSize(300, 360);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(QStringLiteral("#2d2d30")));
    setPalette(pal);
    _load_app_icon();

    connect(_store, &store::NoteStore::record_changed, this, &ManagerWindow::_record_changed);
    connect(_store, &store::NoteStore::maps_reset, this, &ManagerWindow::_maps_reset);
    connect(_store, &store::NoteStore::trash_changed, this, &ManagerWindow::_trash_changed);
    connect(_store, &store::NoteStore::taken_from_disk, this, &ManagerWindow::_show_disk_records);
    connect(_store, &store::NoteStore::merge_notice, this, &ManagerWindow::_show_notice);
    _store->load();

    _build_ui();
    _watch_search();
    _bind_keyboard();
    refresh_list();
    // Shown before the notes open, so that the notes stack above it.
    show();
    _restore_all_notes();
    _watch_monitors();
    _bind_shortcuts();
    _offer_tray();
    // Opening every note window (building, first painting, the list redrawn as focus moves between the new
    // windows) leaves much freed heap behind that the allocator keeps; hand it back once that has settled, so
    // that a long-running copy holds only what its open windows need.
    QTimer::singleShot(1000, this, [] { ::malloc_trim(0); });
}

void ManagerWindow::_watch_monitors()
{
    // At once, from the place each note had on the monitor that went: Qt has already taken it out of its list,
    // and a window manager's own rescue of the windows left outside (openbox leaves an edge showing) comes after.
    connect(qApp, &QGuiApplication::screenRemoved, this, [this] {
        for (const auto &[id, note] : open_notes.snapshot())
            note->keep_on_monitors();
    });
}

ManagerWindow::~ManagerWindow()
{
    // It reads the list order, which goes before the list widget does.
    delete list_cursor;
    list_cursor = nullptr;
    _destroy_windows();
}

void ManagerWindow::closeEvent(QCloseEvent *event)
{
    event->ignore();
    on_manager_close();
}

void ManagerWindow::on_manager_close()
{
    if (_closing)
        return;
    _closing = true;
    _store->close();
    {
        const store::NoteStore::Batch batch(*_store);
        for (const auto &[id, note] : open_notes.snapshot()) {
            note->_finish_typing();
            note->save(true);
        }
        _store->write_now();
    }
    if (_tray_icon)
        _tray_icon->hide();
    if (dialogs::close_running_dialogs()) {
        // A question's event loop is running below this, inside a handler of the window that asked: the windows
        // are only hidden now and go with the manager, once that handler has returned.
        for (QWidget *window : QApplication::topLevelWidgets())
            window->hide();
    } else {
        _destroy_windows();
    }
    hide();
    // Not quit(): that would first offer every window a close event it could refuse.
    QCoreApplication::exit(0);
}

void ManagerWindow::_destroy_windows()
{
    for (const auto &[id, note] : open_notes.snapshot())
        delete note;
    open_notes = OpenNotes();
    for (const auto &window : std::as_const(_owned_windows))
        delete window.data();
    _owned_windows.clear();
}

void ManagerWindow::adopt_window(QWidget *window)
{
    _owned_windows.removeAll(nullptr);
    _owned_windows.append(window);
}

QString ManagerWindow::_resource_path(const QString &relative_path)
{
    return _resource_path_from(QCoreApplication::applicationDirPath(), relative_path);
}

QString ManagerWindow::_resource_path_from(const QString &program_dir, const QString &relative_path)
{
    const QString beside = program_dir + u'/' + relative_path;
#ifdef TOLVIK_DATA_DIR_FROM_BIN
    if (!QFileInfo::exists(beside)) {
        const QString installed =
            QDir::cleanPath(program_dir + QStringLiteral("/" TOLVIK_DATA_DIR_FROM_BIN "/") + relative_path);
        if (QFileInfo::exists(installed))
            return installed;
    }
#endif
    return beside;
}

void ManagerWindow::_load_app_icon()
{
    for (const QString &candidate : {QStringLiteral("assets/app_icon.png"), QStringLiteral("assets/app_icon.ico")}) {
        const QString path = _resource_path(candidate);
        if (!QFileInfo::exists(path))
            continue;
        // The first file that exists ends the search, whether or not it can be used.
        if (candidate.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)) {
            QImage image;
            if (image.load(path)) {
                _tk_icon = QIcon(QPixmap::fromImage(image));
                setWindowIcon(_tk_icon);
            }
        } else if (QImageReader(path).canRead()) {
            // An icon file holds several sizes; the window manager picks the one it needs.
            _tk_icon = QIcon(path);
            setWindowIcon(_tk_icon);
        }
        return;
    }
}

void ManagerWindow::_bind_shortcuts()
{
    auto *new_note = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_N), this);
    new_note->setContext(Qt::ApplicationShortcut);
    connect(new_note, &QShortcut::activated, this, [this] { create_note(); });
    auto *find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    find->setContext(Qt::ApplicationShortcut);
    connect(find, &QShortcut::activated, this, &ManagerWindow::_focus_search);
    qApp->installEventFilter(new UpperCaseShortcutGuard(this));
}
