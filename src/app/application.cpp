#include "app/application.h"

#include "store/note_record.h"
#include "widgets/fonts.h"
#include "widgets/input_method.h"

#include <QApplication>
#include <QFont>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPixmapCache>
#include <QSocketNotifier>
#include <QTranslator>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace app {

void choose_platform()
{
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        return;
    const bool wayland = qEnvironmentVariableIsSet("WAYLAND_DISPLAY")
        || qgetenv("XDG_SESSION_TYPE") == QByteArrayLiteral("wayland");
    if (wayland && qEnvironmentVariableIsSet("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("xcb"));
}

namespace {

// Needs no display at all.
const QByteArray FALLBACK = QByteArrayLiteral("offscreen");

struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QString text;
};

std::optional<QByteArray> g_platform_before;
QtMessageHandler g_previous_handler = nullptr;
QList<HeldMessage> g_held;

void hold_message(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtFatalMsg) {
        // Not even the fallback could start.
        std::fputs("tolvik: 화면에 연결할 수 없습니다 (DISPLAY/WAYLAND_DISPLAY)\n", stderr);
        std::fflush(stderr);
        std::_Exit(1);
    }
    g_held.append({type, QByteArray(context.category ? context.category : ""), text});
}

} // namespace

DisplayCheck::DisplayCheck()
{
    QByteArray platforms = qgetenv("QT_QPA_PLATFORM");
    if (!platforms.isEmpty())
        g_platform_before = platforms;
    else
        // The toolkit's own order when nothing was chosen.
        platforms = qEnvironmentVariableIsSet("WAYLAND_DISPLAY")
                || qgetenv("XDG_SESSION_TYPE") == QByteArrayLiteral("wayland")
            ? QByteArrayLiteral("wayland;xcb")
            : QByteArrayLiteral("xcb");
    // Asked for by name, it is what the user wants.
    if (platforms.split(';').contains(FALLBACK))
        return;
    _fallback_added = true;
    qputenv("QT_QPA_PLATFORM", platforms + ';' + FALLBACK);
    g_previous_handler = qInstallMessageHandler(hold_message);
}

DisplayCheck::~DisplayCheck()
{
    _finish();
}

void DisplayCheck::_finish()
{
    if (!_fallback_added || _finished)
        return;
    _finished = true;
    qInstallMessageHandler(g_previous_handler);
    // Programs started from here choose their platform as if this one had not been here.
    if (g_platform_before)
        qputenv("QT_QPA_PLATFORM", *g_platform_before);
    else
        qunsetenv("QT_QPA_PLATFORM");
}

bool DisplayCheck::reached()
{
    _finish();
    const QList<HeldMessage> held = std::exchange(g_held, {});
    if (!_fallback_added)
        return true;
    if (QGuiApplication::platformName() == QLatin1String(FALLBACK))
        return false;
    for (const HeldMessage &message : held) {
        const QMessageLogContext context(nullptr, 0, nullptr, message.category.constData());
        qt_message_output(message.type, context, message.text);
    }
    return true;
}

void configure(QApplication &application)
{
    // A tray that speaks StatusNotifierItem takes the icon's title and id from the application's name. It also
    // becomes the class of every window (WM_CLASS "tolvik", "Tolvik"), whose instance stays the program's name.
    application.setApplicationName(store::APP_NAME);
    // No display name: under X11 Qt would append it to every window title ("휴지통 — Tolvik"), and the titles
    // are the notes' own. The desktop entry ties the windows to the application instead.
    application.setDesktopFileName(QStringLiteral("tolvik"));
    application.setQuitOnLastWindowClosed(false);
    // The style keys the pictures it caches (scroll bar arrows and the like) by palette, and every recoloured or
    // reopened note has palettes of its own: entries nothing asks for again pile up until the cache's limit.
    // The 10 MiB default is hours of use; what the windows really share fits many times over in this.
    QPixmapCache::setCacheLimit(512);
    // "맑은 고딕" does not exist outside Windows; Hangul should still come out in a Korean face.
    QFont::insertSubstitutions(QStringLiteral("맑은 고딕"),
                               {QStringLiteral("NanumGothic"), QStringLiteral("Noto Sans CJK KR"),
                                QStringLiteral("Noto Sans KR"), QStringLiteral("UnDotum")});
    QApplication::setFont(ui::hinted(QApplication::font()));
    application.installEventFilter(new input_method::ResetEchoFilter(&application));
    auto *translator = new QTranslator(&application);
    if (translator->load(QLocale(QLocale::Korean, QLocale::SouthKorea), QStringLiteral("qtbase"),
                         QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        application.installTranslator(translator);
}

namespace {
int g_signal_pipe[2] = {-1, -1};

void forward_signal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(g_signal_pipe[1], &byte, 1);
}
} // namespace

void on_termination(std::function<void()> handler)
{
    if (g_signal_pipe[0] >= 0)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signal_pipe) != 0)
        return;
    ::fcntl(g_signal_pipe[1], F_SETFL, O_NONBLOCK);
    auto *notifier = new QSocketNotifier(g_signal_pipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, handler = std::move(handler)] {
        char byte = 0;
        [[maybe_unused]] const auto n = ::read(g_signal_pipe[0], &byte, 1);
        // Once is enough: a second signal during the shutdown must not start it again.
        notifier->setEnabled(false);
        handler();
    });
    struct sigaction action {};
    action.sa_handler = forward_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &action, nullptr);
}

} // namespace app
