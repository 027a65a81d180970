// Ten minutes of use through the program's own widgets on a real display (a private Xvfb with openbox unless one
// is given): typing into notes, colour changes, moves, hiding and reopening. Resident memory after the first minute
// and at the end must differ by less than 5%, with no warning or error output. `bench_soak SECONDS` shortens it.

#include "bench_support.h"

#include "app/application.h"
#include "manager/open_notes.h"
#include "note/note_editor.h"
#include "note/sticky_note.h"

#include <QKeyEvent>

#include <cmath>
#include <malloc.h>

namespace {

int g_messages = 0;

void count_messages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    ++g_messages;
    std::fprintf(stderr, "%s\n", qPrintable(message));
}

void press(QWidget *widget, int key, const QString &text = {}, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent down(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(widget, &down);
    QKeyEvent up(QEvent::KeyRelease, key, modifiers, text);
    QCoreApplication::sendEvent(widget, &up);
}

void run_for(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Outside exec() nothing else deletes the windows that closed themselves.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace

int main(int argc, char **argv)
{
    const int seconds = argc > 1 ? std::max(70, std::atoi(argv[1])) : 600;
    bench::Display display;
    QApplication application(argc, argv);
    app::configure(application);
    qInstallMessageHandler(count_messages);
    QTemporaryDir dir;
    bench::write_data_file(dir, 12);
    auto *manager = new ManagerWindow;
    bench::settle();

    const QString typed = QStringLiteral("메모 soak 가나다 abc ");
    QElapsedTimer clock;
    clock.start();
    long after_first_minute = 0;
    std::uint64_t step = 0;
    while (clock.elapsed() < qint64(seconds) * 1000) {
        const auto open = manager->open_notes.snapshot();
        if (open.empty()) {
            manager->open_all_notes();
            run_for(200);
            continue;
        }
        // Each note goes through every action in turn; picking the note by step alone would pair each note with
        // one action for ever, and notes that are only typed into would grow without bound.
        StickyNote *note = open[(step / 6) % open.size()].second;
        switch (step % 6) {
        case 0:
        case 1:
            for (const QChar c : typed)
                press(note->text_widget, Qt::Key_unknown, QString(c));
            break;
        case 2:
            note->apply_color(store::COLORS[step % store::COLORS.size()].name);
            break;
        case 3:
            note->move(40 + int(step * 37 % 700), 40 + int(step * 53 % 400));
            break;
        case 4:
            // Keeps the texts from growing without bound: everything typed so far goes again.
            press(note->text_widget, Qt::Key_A, {}, Qt::ControlModifier);
            press(note->text_widget, Qt::Key_Backspace);
            press(note->text_widget, Qt::Key_unknown, QStringLiteral("다시"));
            break;
        case 5: {
            const QString id = note->note_id;
            note->hide_note();
            run_for(100);
            manager->open_note(id);
            break;
        }
        }
        ++step;
        run_for(120);
        if (after_first_minute == 0 && clock.elapsed() >= 60000) {
            ::malloc_trim(0);
            after_first_minute = bench::rss_kib();
        }
    }
    run_for(1500);
    ::malloc_trim(0);
    const long at_end = bench::rss_kib();
    manager->on_manager_close();
    delete manager;
    const double change = 100.0 * double(at_end - after_first_minute) / double(after_first_minute);
    std::printf("platform: %s; %d s, %llu actions\n", display.description.c_str(), seconds,
                static_cast<unsigned long long>(step));
    std::printf("resident after the first minute: %.1f MiB\n", after_first_minute / 1024.0);
    std::printf("resident at the end: %.1f MiB\n", at_end / 1024.0);
    std::printf("warning and error messages: %d (goal 0)\n", g_messages);
    std::printf("change of resident memory (goal below 5%%): %.2f%%\n", change);
    std::printf("goal: soak-messages %d <= 0\n", g_messages);
    std::printf("goal: soak-memory-change-percent %.2f < 5\n", std::fabs(change));
    return g_messages == 0 && std::fabs(change) < 5.0 ? 0 : 1;
}
