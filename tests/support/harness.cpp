/*
 * Gives tests a private store on disk, a manager window over it, synthetic input and captured
 * output. The constructor of DataDir points the store's data, backup, state and merged paths into
 * temporary directories, and its destructor clears them, so two alive at once would compete for
 * the same settings. ManagerFixture relies on that order: paths first, then file contents, then
 * the window, with teardown in reverse. The free functions keep no state between calls.
 */
#include "harness.h"

#include "manager/manager_window.h"
#include "note/note_editor.h"
#include "note/sticky_note.h"
#include "store/backup.h"
#include "store/data_file.h"
#include "store/note_history.h"
#include "widgets/dialogs.h"

#include <QApplication>
#include <QMouseEvent>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QWidget>

#include <cstdio>
#include <unistd.h>

namespace test_support {

DataDir::DataDir()
{
    store::set_data_file_path(data_file());
    store::set_backup_dir(backups());
    store::set_state_dir(state());
    store::set_merged_dir(merged());
}

DataDir::~DataDir()
{
    store::set_data_file_path({});
    store::set_backup_dir({});
    store::set_state_dir({});
    store::set_merged_dir({});
}

void DataDir::write(const QByteArray &bytes) const
{
    QFile file(data_file());
    // A short write aborts the run like a failed open, so no test goes on with a partial file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write the test data file");
}

QByteArray DataDir::read() const
{
    QFile file(data_file());
    // A missing file and an empty one both come back as empty bytes.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QStringList DataDir::others() const
{
    // Hidden is needed because names starting with a dot are otherwise skipped, and a leftover
    // temporary file may well have one.
    QStringList names = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.removeAll(QStringLiteral(".tolvik.json"));
    return names;
}

ManagerFixture::ManagerFixture(const QByteArray &data_file_bytes)
{
    dialogs::testing::enable();
    dialogs::testing::reset();
    // With no bytes given, no file is created, so the manager starts without a data file instead
    // of with an empty one.
    if (!data_file_bytes.isEmpty())
        dir.write(data_file_bytes);
    manager = new ManagerWindow;
}

ManagerFixture::~ManagerFixture()
{
    // Runs before the member dir is destroyed, so the window closes while the store still points
    // at the private paths.
    destroy();
}

void ManagerFixture::destroy()
{
    delete manager;
    // Lets a test call destroy() itself: the destructor's second call then deletes a null pointer,
    // which does nothing.
    manager = nullptr;
    flush_deletions();
}

QString field(const nlohmann::ordered_json &record, const char *key)
{
    if (!record.is_object() || !record.contains(key))
        return QStringLiteral("<missing>");
    const auto &value = record.at(key);
    return QString::fromStdString(value.is_string() ? value.get<std::string>() : value.dump());
}

void flush_deletions()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    // Events handled just above may have asked for further deletions; this second pass carries
    // those out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void send_mouse(QWidget *widget, int type, const QPoint &global_pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    const QPointF local = widget->mapFromGlobal(QPointF(global_pos));
    QMouseEvent event(static_cast<QEvent::Type>(type), local, local, QPointF(global_pos), button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

std::string capture_stdout(const std::function<void()> &fn)
{
    // Text already buffered must reach the real output now, or it would show up in the capture.
    std::fflush(stdout);
    FILE *sink = std::tmpfile();
    const int saved = ::dup(STDOUT_FILENO);
    ::dup2(::fileno(sink), STDOUT_FILENO);
    fn();
    // Must precede the restore, or what fn left in the buffer would go to the real output.
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    std::string out;
    std::rewind(sink);
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, sink)) > 0)
        out.append(buffer, n);
    std::fclose(sink);
    return out;
}

QByteArray python_layout(const QString &file)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import json,sys\n"
                                 "d=json.load(open(sys.argv[1],encoding='utf-8'))\n"
                                 "sys.stdout.buffer.write(json.dumps(d,ensure_ascii=False,indent=2).encode('utf-8'))"),
                  file});
    if (!python.waitForFinished(30000) || python.exitCode() != 0)
        return {};
    return python.readAllStandardOutput();
}

void type_text(QWidget *widget, const QString &text)
{
    // Going by code point keeps a character outside the basic plane in one key event instead of
    // two surrogate halves.
    for (const char32_t code_point : text.toUcs4()) {
        if (code_point == U'\n')
            QTest::keyClick(widget, Qt::Key_Return);
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString::fromUcs4(&code_point, 1),
                                Qt::NoModifier);
    }
}

QByteArray one_note(const QString &text, int font_size)
{
    store::Json record = store::Json::object();
    record["title"] = "t";
    record["text"] = store::to_std(text);
    record["color"] = "노랑";
    record["font_size"] = font_size;
    record["always_on_top"] = false;
    record["geometry"] = "260x260+100+100";
    record["updated"] = "2026-01-01T00:00:00";
    store::Json data = store::Json::object();
    data["notes"]["n"] = record;
    data["trash"] = store::Json::object();
    return QByteArray::fromStdString(data.dump());
}

void select(StickyNote *note, int from, int to)
{
    QTextCursor cursor(note->text_widget->document());
    cursor.setPosition(from);
    // Positions 2 and 5 select the characters at 2, 3 and 4.
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    note->text_widget->setTextCursor(cursor);
}

} // namespace test_support
