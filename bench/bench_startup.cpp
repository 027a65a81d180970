// Start-up with 50 stored notes, until every note window is shown and the event loop is idle, against
// start-up with no notes, measured in fresh processes in the same run. The last line is the ratio.

#include "bench_support.h"

#include "manager/application.h"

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

int main(int argc, char **argv)
{
    if (argc > 2 && std::string(argv[1]) == "--child")
        return child(argc, argv, std::atoi(argv[2]));
    const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 9;
    bench::Display display;
    QCoreApplication application(argc, argv);
    std::vector<double> empty;
    std::vector<double> full;
    for (int i = 0; i < rounds; ++i) {
        empty.push_back(bench::run_child({"--child", "0"}));
        full.push_back(bench::run_child({"--child", "50"}));
    }
    const double e = bench::median(empty);
    const double f = bench::median(full);
    std::printf("platform: %s; median of %d fresh processes each\n", display.description.c_str(), rounds);
    std::printf("start-up with no notes:  %.1f ms\n", e);
    std::printf("start-up with 50 notes:  %.1f ms (%.2f ms per note)\n", f, (f - e) / 50);
    std::printf("ratio 50 notes / none: %.2f\n", f / e);
    std::printf("goal: startup-ms-per-note %.2f <= 5\n", (f - e) / 50);
    return 0;
}
