// Typing while the disk is slow: every fsync of the store waits 200 ms first (the store's test seam), 100 notes are
// open, and keys go into one of them every 40 ms for a few seconds, so that its deferred writes follow each other.
// A 1 ms timer on the GUI thread measures the longest time the event loop went without running it: the longest
// stall. Each round runs in a fresh process; the last line is the median of the rounds' longest stalls.

#include "bench_support.h"

#include "app/application.h"
#include "note/note_editor.h"
#include "note/sticky_note.h"
#include "store/file_io.h"

#include <QEventLoop>
#include <QKeyEvent>

namespace {

constexpr int SYNC_DELAY_MS = 200;
constexpr int NOTES = 100;

void send_key(QWidget *editor, const QString &text)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, text);
    QApplication::sendEvent(editor, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, text);
    QApplication::sendEvent(editor, &release);
}

// The longest gap between two runs of a fast timer while it is on.
class StallWatch : public QObject {
public:
    StallWatch()
    {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(1);
        connect(&timer, &QTimer::timeout, this, [this] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        clock.start();
    }
    void start()
    {
        longest = 0;
        last = clock.nsecsElapsed();
        timer.start();
    }
    double stop()
    {
        timer.stop();
        return longest / 1e6;
    }

private:
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
};

void run_for(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int child(int argc, char **argv, int typing_ms)
{
    QApplication application(argc, argv);
    app::configure(application);
    // In the home directory, where the data file lives, rather than a tmpfs.
    QTemporaryDir dir(QDir::homePath() + "/.tolvik-bench-XXXXXX");
    bench::write_data_file(dir, NOTES);
    store::file_io::set_sync_delay_ms(SYNC_DELAY_MS);

    StallWatch watch;
    auto *manager = new ManagerWindow;
    bench::settle();
    // The opening writes, one per note, come due together 400 ms after start-up.
    watch.start();
    run_for(1500);
    const double opening_ms = watch.stop();

    StickyNote *note = manager->open_notes.get(QStringLiteral("note-0"));
    note->raise();
    note->activateWindow();
    note->text_widget->setFocus();
    note->text_widget->moveCursor(QTextCursor::End);
    bench::settle();
    manager->note_store().write_now();

    const auto writes_before = store::save_data_calls();
    QTimer typist;
    int typed = 0;
    QObject::connect(&typist, &QTimer::timeout, [&] {
        send_key(note->text_widget, QStringLiteral("a"));
        ++typed;
    });
    watch.start();
    typist.start(40);
    run_for(typing_ms);
    typist.stop();
    const double typing_stall_ms = watch.stop();
    const auto writes = store::save_data_calls() - writes_before;

    // For comparison: the same write made on this thread, as every write was before the writer thread.
    QElapsedTimer direct;
    direct.start();
    store::save_data(manager->notes_data.json(), manager->trash_data.json());
    const double direct_ms = direct.nsecsElapsed() / 1e6;

    // An immediate write still leaves the file holding every key typed.
    note->_finish_typing();
    note->save(true);
    const store::LoadedData on_disk = store::load_data();
    const QString text_on_disk = store::record_string(on_disk.notes["note-0"], "text");
    const bool holds = text_on_disk == note->text_content && text_on_disk.endsWith(QString(typed, u'a'));
    if (!holds)
        std::fprintf(stderr, "on disk: %s\nin the window: %s\n", qPrintable(text_on_disk.right(40)),
                     qPrintable(note->text_content.right(40)));
    delete manager;
    std::printf("%d keys, %llu writes ended while typing, file holds the typing: %s; a write on the GUI thread "
                "takes %.0f ms; longest stall while the opening writes are handed over %.2f ms\n",
                typed, static_cast<unsigned long long>(writes), holds ? "yes" : "no", direct_ms, opening_ms);
    std::printf("%.3f\n", holds && writes > 0 ? typing_stall_ms : -1.0);
    return 0;
}

int main(int argc, char **argv)
{
    if (argc > 2 && std::string(argv[1]) == "--child")
        return child(argc, argv, std::atoi(argv[2]));
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int typing_ms = argc > 2 ? std::max(1000, std::atoi(argv[2])) : 4000;
    bench::Display display;
    QCoreApplication application(argc, argv);
    std::printf("platform: %s; %d notes open, every fsync delayed %d ms, %d ms of typing per round, %d rounds\n",
                display.description.c_str(), NOTES, SYNC_DELAY_MS, typing_ms, rounds);
    std::fflush(stdout);
    std::vector<double> stalls;
    for (int r = 0; r < rounds; ++r) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {"--child", QString::number(typing_ms)});
        child.waitForFinished(600000);
        const QList<QByteArray> lines = child.readAllStandardOutput().trimmed().split('\n');
        const double stall = lines.size() == 2 ? lines.last().toDouble() : -1.0;
        if (stall < 0) {
            std::printf("round %d failed: %s\n", r + 1, lines.join(" / ").constData());
            return 1;
        }
        std::printf("round %d: %s; longest stall while typing %.2f ms\n", r + 1, lines.first().constData(), stall);
        std::fflush(stdout);
        stalls.push_back(stall);
    }
    const double stall = bench::median(stalls);
    std::printf("longest GUI-thread stall while typing, median of the rounds (goal < 16 ms): %.2f ms\n", stall);
    std::printf("goal: slowdisk-longest-stall-ms %.2f < 16\n", stall);
    return 0;
}
