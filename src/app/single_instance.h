#pragma once

#include "app/request_line.h"

#include <QObject>
#include <QString>
#include <functional>

class QLocalServer;
class QLocalSocket;

namespace app {

// One copy of the program per data file, so that there is never a second writer of it. The first copy holds
// an advisory lock for its whole run (the kernel lets it go when the process ends, however it ends) and
// listens on a local socket that only its own user can reach; a later start on the same data file hands that
// copy its request (show the manager, make a note, quit) and steps aside.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Role {
        first,        // this process is the one writer of the data file
        other_copy,   // another copy runs on the data file and has taken the request
        unreachable,  // another copy holds the data file but does not answer
        unprotected,  // no private place for the lock: runs as before, without the guard
    };

    // `patience_ms` bounds how long a later start waits for an answer from the running copy.
    explicit SingleInstance(const QString &data_file, int patience_ms = 10000, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Becomes the running copy, or hands `request` to the one that runs.
    Role claim(const Request &request = {});
    // The first copy: `handler` runs on the event loop for every request a later start hands over.
    void on_request(std::function<void(const Request &)> handler);
    // The same, for the requests to show the manager only.
    void on_show_request(std::function<void()> handler);

    // Without becoming the running copy: hands `request` to the one that runs, if one does.
    enum class Delivery { taken, none_running, unreachable };
    Delivery deliver(const Request &request);
    // A request that must not reach the running copy twice (an import): sent once, waiting up to `wait_ms` for
    // its answer line, which `answer` receives.
    Delivery deliver_once(const Request &request, int wait_ms, QByteArray &answer);
    // The first copy: `handler` carries out an import and gives the answer line.
    void on_import(std::function<QByteArray(const Request &)> handler) { _import_handler = std::move(handler); }
    // Takes the one-copy lock without waiting and without listening: for a short job on the data file while no
    // copy runs. False when a copy holds it.
    bool lock_without_serving() { return !_lock_path.isEmpty() && _try_lock(); }

    // After a delivered request to quit: whether the running copy has ended within `wait_ms`.
    bool wait_until_ended(int wait_ms);

    // The program's copy: the lock goes only with the process itself, after everything that follows main(), so
    // that whoever waits for this copy to end sees it really gone.
    void keep_lock_until_exit() { _keep_lock = true; }

    QString socket_path() const { return _socket_path; }
    QString lock_path() const { return _lock_path; }

    // A directory only the current user can enter: $XDG_RUNTIME_DIR when it is one, else <temp>/tolvik-<uid>.
    static QString private_runtime_dir();
    // Socket and lock names depend on the data file's path only, so different home directories never meet.
    static QString key_for(const QString &data_file);

private:
    bool _try_lock();
    bool _listen();
    bool _ask_running_copy(const QByteArray &line, int wait_ms);
    void _serve(QLocalSocket *peer);

    QString _socket_path;
    QString _lock_path;
    int _patience_ms;
    int _lock_fd = -1;
    bool _keep_lock = false;
    QLocalServer *_server = nullptr;
    std::function<void(const Request &)> _handler;
    std::function<QByteArray(const Request &)> _import_handler;
};

} // namespace app
