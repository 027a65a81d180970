// The cost of one typed character with 10, 100 and 1,000 stored notes: the key reaches a note's editor, the
// note captures its text, replaces its record, the manager redraws its list and repaints, until nothing is left
// to do. The deferred write 400 ms later is not part of it (the save benchmark measures writing). Every stored
// note is open, as after start-up. Each size runs in fresh processes; the last line is the ratio 1,000 : 10.

#include "bench_support.h"

#include "app/application.h"
#include "note/note_editor.h"
#include "note/sticky_note.h"

#include <QAbstractEventDispatcher>
#include <QKeyEvent>

namespace {

// Runs everything that is due now, deferred deletions included, until a pass finds nothing to do.
void drain()
{
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    for (;;) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!dispatcher->processEvents(QEventLoop::AllEvents))
            break;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void send_key(QWidget *editor, const QString &text)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, text);
    QApplication::sendEvent(editor, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, text);
    QApplication::sendEvent(editor, &release);
}

} // namespace

int child(int argc, char **argv, int notes, int keys)
{
    QApplication application(argc, argv);
    app::configure(application);
    QTemporaryDir dir;
    bench::write_data_file(dir, notes);
    auto *manager = new ManagerWindow;
    bench::settle();
    // The opening writes, one per note, are over before typing starts.
    for (;;) {
        bool pending = false;
        for (const auto &[id, note] : manager->open_notes.snapshot())
            pending = pending || note->save_pending();
        if (!pending)
            break;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    drain();

    StickyNote *note = manager->open_notes.get(QStringLiteral("note-0"));
    note->raise();
    note->activateWindow();
    note->text_widget->setFocus();
    note->text_widget->moveCursor(QTextCursor::End);
    bench::settle();
    drain();

    std::vector<double> typing;
    std::vector<double> redraw;
    const int warm_up = 5;
    for (int i = 0; i < warm_up + keys; ++i) {
        const QString before = note->text_content;
        QElapsedTimer timer;
        timer.start();
        send_key(note->text_widget, QStringLiteral("a"));
        while (note->text_content == before)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        drain();
        const double ms = timer.nsecsElapsed() / 1e6;
        // The write it started is made now, outside the measurement, so that it never falls into one.
        note->save(true);
        timer.restart();
        manager->refresh_list();
        drain();
        const double list_ms = timer.nsecsElapsed() / 1e6;
        if (i >= warm_up) {
            typing.push_back(ms);
            redraw.push_back(list_ms);
        }
    }
    std::printf("%.4f %.4f\n", bench::median(redraw), bench::median(typing));
    delete manager;
    return 0;
}

int main(int argc, char **argv)
{
    if (argc > 3 && std::string(argv[1]) == "--child")
        return child(argc, argv, std::atoi(argv[2]), std::atoi(argv[3]));
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int keys = argc > 2 ? std::max(5, std::atoi(argv[2])) : 40;
    bench::Display display;
    QCoreApplication application(argc, argv);
    const int sizes[] = {10, 100, 1000};
    std::printf("platform: %s; median of %d keystrokes in each of %d fresh processes per size\n",
                display.description.c_str(), keys, rounds);
    std::fflush(stdout);
    // The sizes take turns in every round, so that a machine busy with other work weighs on all of them alike.
    std::vector<double> typing[3];
    std::vector<double> redraw[3];
    for (int r = 0; r < rounds; ++r) {
        for (int s = 0; s < 3; ++s) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(),
                        {"--child", QString::number(sizes[s]), QString::number(keys)});
            child.waitForFinished(600000);
            const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split('\n').last().split(' ');
            if (fields.size() != 2) {
                std::printf("the child for %d notes failed\n", sizes[s]);
                return 1;
            }
            redraw[s].push_back(fields[0].toDouble());
            typing[s].push_back(fields[1].toDouble());
        }
    }
    double typing_ms[3] = {};
    for (int s = 0; s < 3; ++s) {
        typing_ms[s] = bench::median(typing[s]);
        std::printf("%5d notes: one keystroke %.3f ms (a list redraw alone: %.3f ms)\n", sizes[s], typing_ms[s],
                    bench::median(redraw[s]));
    }
    std::printf("ratio 1,000 notes / 10 notes (goal <= 1.3): %.2f\n", typing_ms[2] / typing_ms[0]);
    std::printf("goal: keystroke-ms-at-1000 %.3f <= 1.5\n", typing_ms[2]);
    std::printf("goal: keystroke-ratio-1000-to-10 %.2f <= 1.3\n", typing_ms[2] / typing_ms[0]);
    return 0;
}
