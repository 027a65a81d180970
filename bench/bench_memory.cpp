// Resident memory with 50 open notes minus with none, divided by 50, each measured in a fresh process once
// its windows are shown and the event loop is idle. The last line is the figure per note in MiB.

#include "bench_support.h"

#include "manager/application.h"

int child(int argc, char **argv, int notes)
{
    QApplication application(argc, argv);
    app::configure(application);
    QTemporaryDir dir;
    bench::write_data_file(dir, notes);
    auto *manager = new ManagerWindow;
    bench::settle();
    // Let the opening writes, any late layout and the start-up housekeeping run, then measure the steady state.
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < 1500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    bench::settle();
    std::printf("%ld\n", bench::rss_kib());
    delete manager;
    return 0;
}

int main(int argc, char **argv)
{
    if (argc > 2 && std::string(argv[1]) == "--child")
        return child(argc, argv, std::atoi(argv[2]));
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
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
    std::printf("resident with no notes open: %.1f MiB\n", e / 1024);
    std::printf("resident with 50 notes open: %.1f MiB\n", f / 1024);
    std::printf("per open note (goal <= 0.40 MiB): %.3f MiB\n", (f - e) / 50 / 1024);
    std::printf("goal: memory-MiB-per-note %.3f <= 0.40\n", (f - e) / 50 / 1024);
    return 0;
}
