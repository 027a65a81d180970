#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

class QDBusServiceWatcher;

// Whether a system tray is there, and when one comes: a host of the D-Bus tray protocol (a watcher of status
// notifier items with a host registered) on the session bus, or an XEmbed tray manager of the X screen.
//
// Qt settles the D-Bus side for the whole run at its first ask (QSystemTrayIcon::isSystemTrayAvailable() or a
// tray icon made): asked while no host is there, it uses only the XEmbed tray from then on. So the program
// asks Qt only once this says a tray is there.
class TrayWatch : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    explicit TrayWatch(QObject *parent = nullptr);
    ~TrayWatch() override;

    static bool tray_now();

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *result) override;

signals:
    // Once, when a tray comes after this was made.
    void tray_appeared();

private slots:
    void _host_registered();

private:
    void _watcher_came();
    void _appeared();

    QDBusServiceWatcher *_bus_watch = nullptr;
    bool _told = false;
    bool _filtering = false;
    quint32 _manager_atom = 0;
    quint32 _tray_atom = 0;
};
