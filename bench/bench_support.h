// Shared by the window benchmarks: a private X display (Xvfb with openbox) when none is given, fresh child
// processes per measurement, and data files with many notes.
#pragma once

#include "manager/manager_window.h"
#include "store/backup.h"
#include "store/data_file.h"
#include "store/note_history.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace bench {

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Starts Xvfb and openbox unless a display is already set; returns a description of the platform.
class Display {
public:
    Display()
    {
        // The children's private runtime directory, as a desktop session would give them.
        if (!qEnvironmentVariableIsSet("XDG_RUNTIME_DIR") && runtime_dir.isValid()) {
            qputenv("XDG_RUNTIME_DIR", runtime_dir.path().toLocal8Bit());
            set_runtime_dir = true;
        }
        if (qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
            description = qEnvironmentVariableIsSet("DISPLAY") ? "the given X display" : "the given platform";
            return;
        }
        int fds[2];
        if (::pipe(fds) != 0) {
            fallback();
            return;
        }
        xvfb = ::fork();
        if (xvfb == 0) {
            ::close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 2);
            // -noreset: a server left without clients starts over and refuses connections meanwhile.
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24", "-nolisten", "tcp",
                     "-noreset", static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string number;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        if (number.empty()) {
            fallback();
            return;
        }
        qputenv("DISPLAY", QByteArray(":") + number.c_str());
        // The children measure the server's memory beside their own.
        qputenv("TOLVIK_BENCH_XSERVER_PID", QByteArray::number(xvfb));
        wm = ::fork();
        if (wm == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execlp("openbox", "openbox", "--sm-disable", static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ::usleep(500000);
        description = "a private Xvfb display with openbox";
    }
    // Ends the display it started and leaves the environment as it found it, so that another Display can follow.
    ~Display()
    {
        for (const pid_t pid : {wm, xvfb}) {
            if (pid > 0) {
                ::kill(pid, SIGTERM);
                ::waitpid(pid, nullptr, 0);
            }
        }
        if (xvfb > 0) {
            qunsetenv("DISPLAY");
            qunsetenv("TOLVIK_BENCH_XSERVER_PID");
        }
        if (set_runtime_dir)
            qunsetenv("XDG_RUNTIME_DIR");
    }
    std::string description = "offscreen";

private:
    void fallback()
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        description = "offscreen (no Xvfb)";
    }
    pid_t xvfb = -1;
    pid_t wm = -1;
    bool set_runtime_dir = false;
    QTemporaryDir runtime_dir;
};

inline store::Json make_notes(int count, int text_bytes = 200)
{
    store::Json notes = store::Json::object();
    const std::string line = "회의 준비: 자료 정리하고 메일 보내기. Buy milk and eggs. ";
    for (int i = 0; i < count; ++i) {
        std::string text = "메모 " + std::to_string(i) + "\n";
        while (static_cast<int>(text.size()) < text_bytes)
            text += line;
        store::Json record = store::Json::object();
        record["title"] = "메모 " + std::to_string(i);
        record["text"] = text;
        record["color"] = store::to_std(store::COLORS[i % store::COLORS.size()].name);
        record["font_size"] = 13;
        record["always_on_top"] = false;
        record["geometry"] = "260x260+" + std::to_string(40 + (i % 10) * 90) + "+" + std::to_string(40 + (i / 10) * 60);
        record["updated"] = "2026-12-15T10:00:" + std::string(i % 60 < 10 ? "0" : "") + std::to_string(i % 60);
        notes["note-" + std::to_string(i)] = std::move(record);
    }
    return notes;
}

// Runs the event loop until every top-level window of the application is exposed and nothing is left to do.
// Points the store at a data file in `dir` holding `count` notes, as a returning user's would.
inline void write_data_file(const QTemporaryDir &dir, int count)
{
    store::set_data_file_path(dir.path() + "/.tolvik.json");
    store::set_backup_dir(dir.path() + "/backups");
    store::set_state_dir(dir.path() + "/state");
    store::save_data(make_notes(count), store::Json::object());
}

inline void settle()
{
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        bool all_exposed = true;
        for (QWindow *window : QGuiApplication::topLevelWindows()) {
            if (window->isVisible() && !window->isExposed())
                all_exposed = false;
        }
        if (all_exposed)
            break;
    }
    bool idle = false;
    QTimer::singleShot(0, [&] { idle = true; });
    while (!idle)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Resident set size of this process in KiB.
inline long rss_kib()
{
    FILE *f = std::fopen("/proc/self/statm", "r");
    long pages = 0, resident = 0;
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// Runs this program again with `args` and returns the number it prints on its last line.
inline double run_child(const QStringList &args)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), args);
    child.waitForFinished(120000);
    const QList<QByteArray> lines = child.readAllStandardOutput().trimmed().split('\n');
    return lines.isEmpty() ? -1.0 : lines.last().toDouble();
}

} // namespace bench
