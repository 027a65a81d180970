/*
 * Finds out whether a system tray exists and reports the first one that arrives, from two sources:
 * the tray service on the session bus and, in builds with XCB, ownership of the X tray selection.
 * The static check asks both on the spot. The constructor only subscribes, so a tray that is
 * already there has to be found with the static check. Bus signals are checked against the bus
 * again before they count, X messages are queued first, and both paths end in one function that
 * emits a single time.
 */
#include "manager/tray_watch.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>

#ifdef TOLVIK_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

namespace {

const QString WATCHER_SERVICE = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString WATCHER_PATH = QStringLiteral("/StatusNotifierWatcher");
const QString WATCHER_INTERFACE = QStringLiteral("org.kde.StatusNotifierWatcher");

// A watcher alone is not enough: it must also say that a host is registered. The name is looked up
// first, so the blocking call is made only when something owns it.
bool bus_host_registered()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(WATCHER_SERVICE))
        return false;
    QDBusMessage get = QDBusMessage::createMethodCall(WATCHER_SERVICE, WATCHER_PATH,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << WATCHER_INTERFACE << QStringLiteral("IsStatusNotifierHostRegistered");
    // Waits up to 2000 ms on the calling thread; a timeout, an error or a reply of another type
    // counts as no host.
    const QDBusReply<QDBusVariant> reply = bus.call(get, QDBus::Block, 2000);
    return reply.isValid() && reply.value().variant().toBool();
}

#ifdef TOLVIK_HAVE_XCB
// Null when Qt does not run on X11, for example on Wayland. The connection is Qt's and must not be
// closed here.
xcb_connection_t *x_connection()
{
    const auto *x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The X screen the program's display names ("host:display.screen"), as the tray's selection is per screen.
int x_screen_number()
{
    // ":0.1" gives screen 1, while ":0" has no dot and gives 0. Searching after the last colon
    // skips dots in a host name.
    const QByteArray display = qgetenv("DISPLAY");
    const qsizetype colon = display.lastIndexOf(':');
    const qsizetype dot = display.indexOf('.', colon + 1);
    if (colon < 0 || dot < 0)
        return 0;
    bool ok = false;
    const int screen = display.mid(dot + 1).toInt(&ok);
    return ok ? screen : 0;
}

// The 0 passed to the request creates a missing atom, so the tray's selection has an atom even
// before a tray has used it. A result of 0 means failure.
quint32 x_atom(xcb_connection_t *connection, const QByteArray &name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, quint16(name.size()), name.constData()), nullptr);
    if (!reply)
        return 0;
    const quint32 atom = reply->atom;
    free(reply);
    return atom;
}

QByteArray tray_selection()
{
    return "_NET_SYSTEM_TRAY_S" + QByteArray::number(x_screen_number());
}

bool x_tray_owned()
{
    xcb_connection_t *connection = x_connection();
    if (!connection)
        return false;
    const quint32 atom = x_atom(connection, tray_selection());
    if (!atom)
        return false;
    xcb_get_selection_owner_reply_t *reply =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom), nullptr);
    if (!reply)
        return false;
    const bool owned = reply->owner != XCB_NONE;
    free(reply);
    return owned;
}
#endif

} // namespace

TrayWatch::TrayWatch(QObject *parent)
    : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        _bus_watch = new QDBusServiceWatcher(WATCHER_SERVICE, bus, QDBusServiceWatcher::WatchForRegistration, this);
        connect(_bus_watch, &QDBusServiceWatcher::serviceRegistered, this, &TrayWatch::_watcher_came);
        // A watcher may be there before its host: the host then says so by this signal (QtDBus connects a bus
        // signal by its name only).
        bus.connect(WATCHER_SERVICE, WATCHER_PATH, WATCHER_INTERFACE, QStringLiteral("StatusNotifierHostRegistered"),
                    this, SLOT(_host_registered()));
    }
#ifdef TOLVIK_HAVE_XCB
    // A tray manager that takes the selection tells every client by a MANAGER message to the root window, which
    // Qt's own connection listens to.
    if (xcb_connection_t *connection = x_connection()) {
        _manager_atom = x_atom(connection, "MANAGER");
        _tray_atom = x_atom(connection, tray_selection());
        // Both atoms must be valid, as a 0 could match unrelated messages in the filter.
        if (_manager_atom && _tray_atom) {
            QCoreApplication::instance()->installNativeEventFilter(this);
            _filtering = true;
        }
    }
#endif
}

TrayWatch::~TrayWatch()
{
    // The application object may already be gone when this is destroyed.
    if (_filtering && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool TrayWatch::tray_now()
{
#ifdef TOLVIK_HAVE_XCB
    // X goes first because the bus query may block.
    if (x_tray_owned())
        return true;
#endif
    return bus_host_registered();
}

bool TrayWatch::nativeEventFilter(const QByteArray &type, void *message, qintptr *)
{
#ifdef TOLVIK_HAVE_XCB
    if (type != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The top bit marks events sent by another client: 161 & 0x7F is 33, a client message.
    if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE)
        return false;
    const auto *client = static_cast<const xcb_client_message_event_t *>(message);
    if (client->type == _manager_atom && client->format == 32 && client->data.data32[1] == _tray_atom)
        // Posted: the tray icon is made outside Qt's handling of this very event.
        QMetaObject::invokeMethod(this, &TrayWatch::_appeared, Qt::QueuedConnection);
#else
    Q_UNUSED(type);
    Q_UNUSED(message);
#endif
    return false;
}

void TrayWatch::_watcher_came()
{
    if (bus_host_registered())
        _appeared();
}

void TrayWatch::_host_registered()
{
    if (bus_host_registered())
        _appeared();
}

void TrayWatch::_appeared()
{
    if (_told)
        return;
    // Set before emitting, so a slot that leads back here cannot cause a second signal.
    _told = true;
    emit tray_appeared();
}
