// Two machines through real Syncthings (Debian's syncthing, each with its own home on this computer, talking over
// 127.0.0.1 with fsWatcherDelayS 1): the seconds from the last key typed into a note on one machine until the
// other machine's window of that note shows the text, median of several rounds, each from rest. The machines and
// the typing are the desktop tests' harness (bench/bench_sync.py, run with /usr/bin/python3), each on an Xvfb
// display of its own with openbox; TOLVIK_TEST_DISPLAYS and TOLVIK_SYNCTHING_PORTS keep them within ranges.
//
// The goal, 3 s: the note's deferred write (0.4 s), Syncthing's scan delay after a change (fsWatcherDelayS 1) and
// the scan, the index exchange and the pull of one small file on the other side (a few tenths of a second over
// 127.0.0.1), and the other Tolvik's take-in of its changed file (its watch waits 250 ms for the file to settle;
// the merge and the reload in place take milliseconds) add up to about 2 s; measured 0.7 to 1.5 s, median 1.5 s. A change that the
// watch missed and only Syncthing's rescan or Tolvik's own re-check found, or that waited for a second trip
// through the other side, would take longer than 3 s.

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 7;
    QProcess python;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("TOLVIK_BIN")))
        env.insert(QStringLiteral("TOLVIK_BIN"), QStringLiteral(TOLVIK_PROGRAM));
    env.insert(QStringLiteral("PYTHONDONTWRITEBYTECODE"), QStringLiteral("1"));
    python.setProcessEnvironment(env);
    python.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(TOLVIK_SOURCE_DIR "/bench/bench_sync.py"), QString::number(rounds)});
    std::printf("platform: two machines, each Syncthing with its own home and Tolvik on its own Xvfb display with "
                "openbox; %d rounds after one warm-up\n", rounds);
    std::fflush(stdout);
    std::vector<double> seconds;
    for (;;) {
        while (!python.canReadLine() && python.state() != QProcess::NotRunning)
            python.waitForReadyRead(1000);
        if (!python.canReadLine())
            break;
        const QList<QByteArray> fields = python.readLine().trimmed().split(' ');
        if (fields.size() != 2)
            continue;
        std::printf("%s %s s\n", fields[0].constData(), fields[1].constData());
        std::fflush(stdout);
        if (fields[0] == "round")
            seconds.push_back(fields[1].toDouble());
    }
    python.waitForFinished(-1);
    if (python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0 || int(seconds.size()) != rounds) {
        std::printf("the harness failed after %zu rounds (is syncthing installed?)\n", seconds.size());
        return 1;
    }
    std::sort(seconds.begin(), seconds.end());
    std::printf("from the last key on one machine to the text in the other's window: median %.3f s, range "
                "%.3f to %.3f s\n", seconds[seconds.size() / 2], seconds.front(), seconds.back());
    std::printf("goal: sync-seconds %.3f <= 3\n", seconds[seconds.size() / 2]);
    return 0;
}
