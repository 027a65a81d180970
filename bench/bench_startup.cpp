// Start-up with 50 stored notes, until every note window is shown and the event loop is idle, against
// start-up with no notes, measured in fresh processes in the same run. The last line is the figure per note.
//
// Beside it, the same count of bare frameless Qt windows of a note's size: what the X server, the window manager
// and Qt's own window code cost for a window that draws nothing but its background. What a note costs beyond that
// is this program's own.

#include "bench_support.h"

#include "app/application.h"

#include <QPalette>
#include <QWidget>
#include <memory>

int child(int argc, char **argv, int notes)
{
    QApplication application(argc, argv);
    app::configure(application);
    QTemporaryDir dir;
    bench::write_data_file(dir, notes);
    QElapsedTimer timer;
    timer.start();
    auto *manager = new ManagerWindow;
    bench::settle();
    const double ms = timer.nsecsElapsed() / 1e6;
    delete manager;
    std::printf("%.3f\n", ms);
    return 0;
}

// Shows `windows` bare frameless windows, each 260x260 with one background colour, where the notes would stand.
int bare_child(int argc, char **argv, int windows)
{
    QApplication application(argc, argv);
    QElapsedTimer timer;
    timer.start();
    std::vector<std::unique_ptr<QWidget>> shown;
    for (int i = 0; i < windows; ++i) {
        auto window = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::FramelessWindowHint);
        QPalette palette = window->palette();
        palette.setColor(QPalette::Window, QColor(0xff, 0xf8, 0xb0));
        window->setPalette(palette);
        window->setAutoFillBackground(true);
        window->setGeometry(40 + (i % 10) * 90, 40 + (i / 10) * 60, 260, 260);
        window->show();
        shown.push_back(std::move(window));
    }
    bench::settle();
    const double ms = timer.nsecsElapsed() / 1e6;
    std::printf("%.3f\n", ms);
    return 0;
}

int main(int argc, char **argv)
{
    if (argc > 2 && std::string(argv[1]) == "--child")
        return child(argc, argv, std::atoi(argv[2]));
    if (argc > 2 && std::string(argv[1]) == "--bare")
        return bare_child(argc, argv, std::atoi(argv[2]));
    const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 9;
    bench::Display display;
    QCoreApplication application(argc, argv);
    std::vector<double> empty;
    std::vector<double> full;
    std::vector<double> bare_none;
    std::vector<double> bare_full;
    for (int i = 0; i < rounds; ++i) {
        empty.push_back(bench::run_child({"--child", "0"}));
        full.push_back(bench::run_child({"--child", "50"}));
        bare_none.push_back(bench::run_child({"--bare", "0"}));
        bare_full.push_back(bench::run_child({"--bare", "50"}));
    }
    const double e = bench::median(empty);
    const double f = bench::median(full);
    std::printf("platform: %s; median of %d fresh processes each\n", display.description.c_str(), rounds);
    std::printf("start-up with no notes:  %.1f ms\n", e);
    std::printf("start-up with 50 notes:  %.1f ms (%.2f ms per note)\n", f, (f - e) / 50);
    std::printf("ratio 50 notes / none: %.2f\n", f / e);
    const double bare = (bench::median(bare_full) - bench::median(bare_none)) / 50;
    std::printf("50 bare frameless windows of a note's size: %.2f ms per window; a note beyond that: %.2f ms\n",
                bare, (f - e) / 50 - bare);
    std::printf("goal: startup-ms-per-note %.2f <= 5\n", (f - e) / 50);
    return 0;
}
