// Resident memory with 50 open notes minus with none, divided by 50, each measured in a fresh process once
// its windows are shown and the event loop is idle. The last line is the figure per note in MiB.
//
// Beside it: the X server's growth per note. A window's pixels live in shared memory that the client and the
// server both map, so resident figures would count them twice; proportional figures (PSS) split each shared
// page between the processes, and the client's and the server's together count it once. Each child gets a
// fresh X server, so that nothing a previous child left in the server's heap hides or inflates its growth.
//
// Also beside it: the growth from 25 to 50 notes per note. What the first note brings once for all of them (code
// first run when a note exists, font pages of the list's bold titles) is in both, so it leaves out what the
// figure spreads of that over the 50 notes.

#include "bench_support.h"

#include "app/application.h"

#include <QFile>

namespace {

// Proportional set size in KiB of process `pid` ("self" for this one), or -1 where it cannot be read.
long pss_kib(const QByteArray &pid)
{
    QFile file("/proc/" + pid + "/smaps_rollup");
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith("Pss:"))
            return line.mid(4).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

struct Sample {
    double rss = -1;
    double pss = -1;
    double server_pss = -1;
};

// Runs this program again with `args`; its last line holds the sample's three figures.
Sample run_sample(const QStringList &args)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), args);
    child.waitForFinished(120000);
    const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split('\n').last().split(' ');
    Sample sample;
    if (fields.size() == 3) {
        sample.rss = fields[0].toDouble();
        sample.pss = fields[1].toDouble();
        sample.server_pss = fields[2].toDouble();
    }
    return sample;
}

} // namespace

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
    const QByteArray server = qgetenv("TOLVIK_BENCH_XSERVER_PID");
    std::printf("%ld %ld %ld\n", bench::rss_kib(), pss_kib("self"), server.isEmpty() ? -1L : pss_kib(server));
    delete manager;
    return 0;
}

int main(int argc, char **argv)
{
    if (argc > 2 && std::string(argv[1]) == "--child")
        return child(argc, argv, std::atoi(argv[2]));
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const bool given = qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
    QCoreApplication application(argc, argv);
    std::string platform;
    std::vector<Sample> empty;
    std::vector<Sample> half;
    std::vector<Sample> full;
    for (int i = 0; i < rounds; ++i) {
        for (auto [samples, notes] : {std::pair{&empty, "0"}, std::pair{&half, "25"}, std::pair{&full, "50"}}) {
            bench::Display display;
            platform = display.description;
            samples->push_back(run_sample({"--child", notes}));
        }
    }
    const auto median_of = [](const std::vector<Sample> &samples, double Sample::*field) {
        std::vector<double> values;
        for (const Sample &sample : samples)
            values.push_back(sample.*field);
        return bench::median(values);
    };
    const auto per_note = [&](double Sample::*field) {
        return (median_of(full, field) - median_of(empty, field)) / 50 / 1024;
    };
    const double e = median_of(empty, &Sample::rss);
    const double f = median_of(full, &Sample::rss);
    std::printf("platform: %s%s; median of %d fresh processes each\n", platform.c_str(),
                given ? "" : " (a fresh server for each process)", rounds);
    std::printf("resident with no notes open: %.1f MiB\n", e / 1024);
    std::printf("resident with 50 notes open: %.1f MiB\n", f / 1024);
    std::printf("client PSS per open note: %.3f MiB\n", per_note(&Sample::pss));
    if (median_of(empty, &Sample::server_pss) >= 0 && median_of(full, &Sample::server_pss) >= 0) {
        const double server = per_note(&Sample::server_pss);
        std::printf("X server PSS growth per open note: %.3f MiB\n", server);
        std::printf("client and X server PSS per open note (shared pixels counted once): %.3f MiB\n",
                    per_note(&Sample::pss) + server);
    } else {
        std::printf("X server PSS growth per open note: not measured (the server was not started here)\n");
    }
    std::printf("resident per open note from 25 to 50 notes (one-off costs left out): %.3f MiB\n",
                (f - median_of(half, &Sample::rss)) / 25 / 1024);
    std::printf("per open note (goal <= 0.40 MiB): %.3f MiB\n", (f - e) / 50 / 1024);
    std::printf("goal: memory-MiB-per-note %.3f <= 0.40\n", (f - e) / 50 / 1024);
    return 0;
}
