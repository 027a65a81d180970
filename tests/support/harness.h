#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <QTemporaryDir>
#include <functional>
#include <string>

class ManagerWindow;
class QWidget;
class StickyNote;

namespace test_support {

// A private directory holding the data file for one test; the store points at it while the object lives.
class DataDir {
public:
    DataDir();
    ~DataDir();
    QString path() const { return dir.path(); }
    QString data_file() const { return dir.path() + QStringLiteral("/.tolvik.json"); }
    void write(const QByteArray &bytes) const;
    QByteArray read() const;
    // Names in the directory other than the data file itself.
    QStringList others() const;
    // Where the daily copies go while the object lives: apart from the data file's directory.
    QString backups() const { return backup_root.path() + QStringLiteral("/tolvik/backups"); }
    // This machine's history of the notes and the merged conflict copies, apart from the data file too.
    QString state() const { return backup_root.path() + QStringLiteral("/state/tolvik"); }
    QString merged() const { return backup_root.path() + QStringLiteral("/tolvik/merged"); }

private:
    QTemporaryDir dir;
    QTemporaryDir backup_root;
};

// A manager window over a private data file, for tests of the windows; dialogs are answered by the test.
class ManagerFixture {
public:
    explicit ManagerFixture(const QByteArray &data_file_bytes = {});
    ~ManagerFixture();
    ManagerFixture(const ManagerFixture &) = delete;
    ManagerFixture &operator=(const ManagerFixture &) = delete;

    DataDir dir;
    ManagerWindow *manager = nullptr;
    // Destroys the manager and every window it owns, and lets deferred deletions run.
    void destroy();
};

// A record's value for comparisons: a string as itself, anything else in its JSON form ("13", "false").
QString field(const nlohmann::ordered_json &record, const char *key);

// Processes deferred deletions (windows that closed themselves).
void flush_deletions();

// Sends a mouse event with the given global position straight to `widget`.
void send_mouse(QWidget *widget, int type, const QPoint &global_pos, Qt::MouseButton button, Qt::MouseButtons buttons);

// Runs `fn` with standard output sent to a buffer and returns what it printed.
std::string capture_stdout(const std::function<void()> &fn);

// What Python's json.dumps(json.load(file), ensure_ascii=False, indent=2) makes of the file; empty on failure.
QByteArray python_layout(const QString &file);

// Types text one character at a time, Korean included (keyClicks only takes ASCII).
void type_text(QWidget *widget, const QString &text);

// A data file holding one note "n" with `text` and the given font size.
QByteArray one_note(const QString &text, int font_size = 13);

// Selects editor positions [from, to) of the note, the cursor ending at `to`.
void select(StickyNote *note, int from, int to);

} // namespace test_support
