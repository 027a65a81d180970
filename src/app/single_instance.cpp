#include "app/single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

#include <optional>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace app {

namespace {

// A plain show is answered as it always was, so that copies of different versions still understand each other.
const QByteArray SHOWN_ANSWER = QByteArrayLiteral("shown\n");
const QByteArray TAKEN_ANSWER = QByteArrayLiteral("ok\n");
constexpr int LONGEST_ANSWER = 64;

bool is_private_dir(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// The other end of a local socket must be this user's process: the directory keeps others out, and this
// keeps out anything that got in some other way.
bool peer_is_same_user(qintptr fd)
{
    struct ucred cred {};
    socklen_t length = sizeof cred;
    if (fd < 0 || ::getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0)
        return false;
    return cred.uid == ::geteuid();
}

} // namespace

QString SingleInstance::private_runtime_dir()
{
    // Room for "/tolvik-<32 hex>.sock" within the 108 bytes of a socket address.
    constexpr qsizetype longest_dir = qsizetype(sizeof(sockaddr_un::sun_path)) - 50;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(runtime) && QFile::encodeName(runtime).size() <= longest_dir
        && is_private_dir(runtime))
        return QDir::cleanPath(runtime);
    const QString fallback = QDir::tempPath() + QStringLiteral("/tolvik-") + QString::number(::geteuid());
    if (QFile::encodeName(fallback).size() > longest_dir)
        return {};
    ::mkdir(QFile::encodeName(fallback).constData(), 0700);
    return is_private_dir(fallback) ? fallback : QString();
}

QString SingleInstance::key_for(const QString &data_file)
{
    const QFileInfo info(data_file);
    // A home reached through a symbolic link is still the same data file.
    QString dir = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (dir.isEmpty())
        dir = info.absolutePath();
    const QByteArray digest =
        QCryptographicHash::hash((dir + u'/' + info.fileName()).toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("tolvik-") + QString::fromLatin1(digest.left(16).toHex());
}

SingleInstance::SingleInstance(const QString &data_file, int patience_ms, QObject *parent)
    : QObject(parent), _patience_ms(patience_ms)
{
    const QString dir = private_runtime_dir();
    if (dir.isEmpty())
        return;
    const QString key = key_for(data_file);
    _socket_path = dir + u'/' + key + QStringLiteral(".sock");
    _lock_path = dir + u'/' + key + QStringLiteral(".lock");
}

SingleInstance::~SingleInstance()
{
    if (_server)
        _server->close();
    // The lock file stays: removing it would let a starting copy lock a file that is no longer the one seen.
    if (_lock_fd >= 0 && !_keep_lock)
        ::close(_lock_fd);
}

SingleInstance::Role SingleInstance::claim(const Request &request)
{
    if (_lock_path.isEmpty())
        return Role::unprotected;
    const QByteArray line = request_line(request);
    const QDeadlineTimer deadline(_patience_ms);
    for (;;) {
        if (_try_lock())
            return _listen() ? Role::first : Role::unprotected;
        if (_lock_fd < 0)
            return Role::unprotected;
        // The running copy may still be starting, or may be ending and about to let go of the lock.
        if (_ask_running_copy(line, int(qMin<qint64>(2000, qMax<qint64>(1, deadline.remainingTime())))))
            return Role::other_copy;
        if (deadline.hasExpired())
            return Role::unreachable;
        QThread::msleep(50);
    }
}

namespace {

// Whether some process holds the lock file now. Taking the lock to find out lets it go again at once; a copy
// starting in that moment retries as it would for any copy about to end.
bool lock_is_held(const QString &lock_path)
{
    const int fd = ::open(QFile::encodeName(lock_path).constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

} // namespace

SingleInstance::Delivery SingleInstance::deliver(const Request &request)
{
    if (_lock_path.isEmpty())
        return Delivery::none_running;
    const QByteArray line = request_line(request);
    const QDeadlineTimer deadline(_patience_ms);
    for (;;) {
        if (!lock_is_held(_lock_path))
            return Delivery::none_running;
        if (_ask_running_copy(line, int(qMin<qint64>(2000, qMax<qint64>(1, deadline.remainingTime())))))
            return Delivery::taken;
        if (deadline.hasExpired())
            return Delivery::unreachable;
        QThread::msleep(50);
    }
}

SingleInstance::Delivery SingleInstance::deliver_once(const Request &request, int wait_ms, QByteArray &answer)
{
    if (_lock_path.isEmpty())
        return Delivery::none_running;
    const QByteArray line = request_line(request);
    const QDeadlineTimer deadline(_patience_ms);
    for (;;) {
        if (!lock_is_held(_lock_path))
            return Delivery::none_running;
        // Connecting again is harmless; once the line has gone out, it is never sent a second time.
        QLocalSocket socket;
        socket.connectToServer(_socket_path);
        if (socket.waitForConnected(int(qMin<qint64>(2000, qMax<qint64>(1, deadline.remainingTime()))))
            && peer_is_same_user(socket.socketDescriptor())) {
            socket.write(line);
            const QDeadlineTimer answered(wait_ms);
            while (socket.bytesToWrite() > 0)
                if (!socket.waitForBytesWritten(int(qMax<qint64>(1, answered.remainingTime()))))
                    return Delivery::unreachable;
            answer.clear();
            while (!answer.endsWith('\n') && answer.size() <= 65536
                   && socket.waitForReadyRead(int(qMax<qint64>(1, answered.remainingTime()))))
                answer += socket.readAll();
            return answer.endsWith('\n') ? Delivery::taken : Delivery::unreachable;
        }
        if (deadline.hasExpired())
            return Delivery::unreachable;
        QThread::msleep(50);
    }
}

bool SingleInstance::wait_until_ended(int wait_ms)
{
    // The kernel lets the lock go when the process ends, after its last write of the data file.
    const QDeadlineTimer deadline(wait_ms);
    while (lock_is_held(_lock_path)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

bool SingleInstance::_try_lock()
{
    if (_lock_fd < 0) {
        _lock_fd = ::open(QFile::encodeName(_lock_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                          0600);
        if (_lock_fd < 0)
            return false;
    }
    if (::flock(_lock_fd, LOCK_EX | LOCK_NB) == 0)
        return true;
    if (errno != EWOULDBLOCK) {
        ::close(_lock_fd);
        _lock_fd = -1;
    }
    return false;
}

bool SingleInstance::_listen()
{
    // Holding the lock means no live copy owns the socket: one left behind by a crash is removed.
    QLocalServer::removeServer(_socket_path);
    _server = new QLocalServer(this);
    _server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!_server->listen(_socket_path))
        return false;
    connect(_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *peer = _server->nextPendingConnection())
            _serve(peer);
    });
    return true;
}

void SingleInstance::_serve(QLocalSocket *peer)
{
    connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
    if (!peer_is_same_user(peer->socketDescriptor())) {
        peer->abort();
        return;
    }
    // A peer that says nothing is not kept waiting for ever.
    auto *silence = new QTimer(peer);
    silence->setSingleShot(true);
    connect(silence, &QTimer::timeout, peer, [peer] { peer->abort(); });
    silence->start(5000);
    connect(peer, &QLocalSocket::readyRead, peer, [this, peer, silence] {
        const qsizetype longest = longest_request_line();
        if (!peer->canReadLine()) {
            if (peer->bytesAvailable() > longest)
                peer->abort();
            return;
        }
        const std::optional<Request> request = parse_request_line(peer->readLine(longest + 1));
        // One line per connection: a second one behind it makes the whole exchange suspect.
        if (!request || peer->bytesAvailable() > 0) {
            peer->abort();
            return;
        }
        if (request->kind == Request::Kind::import_notes) {
            // An import may take longer than a silent peer is given; its answer is what the peer waits for.
            silence->stop();
            peer->write(_import_handler ? _import_handler(*request) : QByteArrayLiteral("import-failed\n"));
            peer->flush();
            peer->disconnectFromServer();
            return;
        }
        if (_handler)
            _handler(*request);
        peer->write(request->kind == Request::Kind::show ? SHOWN_ANSWER : TAKEN_ANSWER);
        peer->flush();
        peer->disconnectFromServer();
    });
}

bool SingleInstance::_ask_running_copy(const QByteArray &line, int wait_ms)
{
    QLocalSocket socket;
    socket.connectToServer(_socket_path);
    if (!socket.waitForConnected(wait_ms) || !peer_is_same_user(socket.socketDescriptor()))
        return false;
    socket.write(line);
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(wait_ms))
            return false;
    QByteArray answer;
    while (!answer.endsWith('\n') && answer.size() <= LONGEST_ANSWER && socket.waitForReadyRead(wait_ms))
        answer += socket.readAll();
    return answer == (line == request_line({}) ? SHOWN_ANSWER : TAKEN_ANSWER);
}

void SingleInstance::on_request(std::function<void(const Request &)> handler)
{
    _handler = std::move(handler);
}

void SingleInstance::on_show_request(std::function<void()> handler)
{
    on_request([handler = std::move(handler)](const Request &request) {
        if (request.kind == Request::Kind::show)
            handler();
    });
}

} // namespace app
