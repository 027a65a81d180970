/*
 * Exercises the guard that gives a data file to one running copy, with real local sockets, file
 * locks and directory modes instead of mocks. init() points the runtime directory at a fresh
 * temporary one, so the socket and lock paths land there and each test starts with none left over.
 * Where two copies must meet, the first lives on the test's thread and the later one claims on a
 * worker thread through claim_elsewhere(), which keeps the first one's events moving. Tests judge
 * the result by the role claim() returns and by a counter raised in the show-request callback.
 */
#include "manager/single_instance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using app::SingleInstance;
using Role = SingleInstance::Role;

namespace {

// Runs claim() of a second instance on a thread of its own while this thread serves the first one's socket.
Role claim_elsewhere(const QString &data_file, int patience_ms = 10000)
{
    // The worker writes this and this thread reads it only after wait() has reported the worker's
    // end, so it needs no lock.
    Role role = Role::unprotected;
    // Capturing by reference is sound because this function does not return before the thread has
    // ended. The later instance is destroyed on the worker too, when the lambda ends.
    QThread *thread = QThread::create([&] {
        SingleInstance later(data_file, patience_ms);
        role = later.claim();
    });
    thread->start();
    // wait(10) gives up after 10 ms and returns false, which leaves a turn for the event loop. A
    // plain wait() would block the thread that has to answer the request.
    while (!thread->wait(10))
        QCoreApplication::processEvents();
    delete thread;
    return role;
}

// lstat() looks at the path itself and does not follow a link. The -1 for a missing path also
// fails a masked check, since -1 & 077 is 077 and not 0.
int mode_of(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    // The mask drops the file type and keeps the permission and special bits: a directory's 040700
    // becomes 0700.
    return int(st.st_mode & 07777);
}

} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void names_follow_the_data_file_data();
    void names_follow_the_data_file();
    void the_runtime_directory_must_be_private_to_the_user();
    void a_second_start_asks_the_first_to_show_itself();
    void a_socket_left_by_a_crashed_copy_is_taken_over();
    void a_copy_that_holds_the_file_but_does_not_answer_is_not_joined();
    void a_peer_with_anything_but_the_request_is_sent_away();

private:
    // Made in init() and deleted in cleanup(), so every test function and every data row has its
    // own pair.
    QTemporaryDir *runtime = nullptr;
    QTemporaryDir *home = nullptr;
    // Only a path: no test here creates the data file, so names and claims must work without it.
    QString data_file() const { return home->filePath(QStringLiteral(".tolvik.json")); }
};

void TestSingleInstance::init()
{
    runtime = new QTemporaryDir;
    home = new QTemporaryDir;
    // The directory has mode 0700, as QTemporaryDir makes it, and so qualifies as private until a
    // test changes that.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime->path()));
}

void TestSingleInstance::cleanup()
{
    delete runtime;
    delete home;
    qunsetenv("XDG_RUNTIME_DIR");
    // Only one test sets TMPDIR; clearing it here also covers a check that fails and leaves that
    // test early.
    qunsetenv("TMPDIR");
}

void TestSingleInstance::names_follow_the_data_file_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("same");
    QTest::newRow("the same data file has the same name") << "a/.tolvik.json" << "a/.tolvik.json" << true;
    QTest::newRow("the same file reached through a link has the same name")
        << "a/.tolvik.json" << "link/.tolvik.json" << true;
    QTest::newRow("another home has another name") << "a/.tolvik.json" << "b/.tolvik.json" << false;
}

void TestSingleInstance::names_follow_the_data_file()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, same);
    QVERIFY(QDir(home->path()).mkpath(QStringLiteral("a")));
    QVERIFY(QDir(home->path()).mkpath(QStringLiteral("b")));
    // "link" points to directory "a", so link/.tolvik.json and a/.tolvik.json are two spellings of
    // one place, while "b" is a separate directory.
    QVERIFY(QFile::link(home->filePath(QStringLiteral("a")), home->filePath(QStringLiteral("link"))));
    const QString key = SingleInstance::key_for(home->filePath(first));
    QVERIFY(key.startsWith(QLatin1String("tolvik-")));
    QCOMPARE(key == SingleInstance::key_for(home->filePath(second)), same);
    const SingleInstance instance(home->filePath(first));
    QCOMPARE(instance.socket_path(), runtime->path() + u'/' + key + QStringLiteral(".sock"));
}

void TestSingleInstance::the_runtime_directory_must_be_private_to_the_user()
{
    QTemporaryDir temp;
    // Keeps the fallback directory inside this test's own temporary one. For user id 1000 it is
    // named tolvik-1000.
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    const QString fallback = temp.path() + QStringLiteral("/tolvik-") + QString::number(::geteuid());

    QCOMPARE(SingleInstance::private_runtime_dir(), runtime->path());

    // A runtime directory that others can enter is passed over for a private one of our own.
    QVERIFY(::chmod(QFile::encodeName(runtime->path()).constData(), 0755) == 0);
    QCOMPARE(SingleInstance::private_runtime_dir(), fallback);
    QCOMPARE(mode_of(fallback), 0700);

    // One that someone else made, or opened to others, is not used at all: the guard is off, not exposed.
    QVERIFY(::chmod(QFile::encodeName(fallback).constData(), 0777) == 0);
    QCOMPARE(SingleInstance::private_runtime_dir(), QString());
    SingleInstance unguarded(data_file());
    QCOMPARE(unguarded.claim(), Role::unprotected);
    // rmdir() removes only an empty directory, so this also shows that the unprotected claim left
    // nothing in it.
    QVERIFY(::rmdir(QFile::encodeName(fallback).constData()) == 0);
    // The link leads to a directory that is private and our own, so a check that followed it would
    // accept it. The empty result shows that the link itself is refused.
    QVERIFY(QFile::link(home->path(), fallback));
    QCOMPARE(SingleInstance::private_runtime_dir(), QString());
}

void TestSingleInstance::a_second_start_asks_the_first_to_show_itself()
{
    SingleInstance first(data_file());
    QCOMPARE(first.claim(), Role::first);
    int shown = 0;
    first.on_show_request([&] { ++shown; });
    QCOMPARE(mode_of(first.socket_path()) & 077, 0);

    // The count is read straight after the call, so the callback must have run inside the loop of
    // claim_elsewhere().
    QCOMPARE(claim_elsewhere(data_file()), Role::other_copy);
    QCOMPARE(shown, 1);
    QCOMPARE(claim_elsewhere(data_file()), Role::other_copy);
    QCOMPARE(shown, 2);

    // Another data file is another copy's business.
    QTemporaryDir other_home;
    QCOMPARE(claim_elsewhere(other_home.filePath(QStringLiteral(".tolvik.json"))), Role::first);
    QCOMPARE(shown, 2);
}

void TestSingleInstance::a_socket_left_by_a_crashed_copy_is_taken_over()
{
    const QString socket_path = SingleInstance(data_file()).socket_path();
    // A bound socket whose process is gone: the file stays, nobody listens.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The structure starts zeroed and the last byte is never written, so the path stays
    // terminated.
    std::strncpy(address.sun_path, QFile::encodeName(socket_path).constData(), sizeof address.sun_path - 1);
    // bind() creates the socket file; without listen() a connection to it is refused.
    QVERIFY(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0);
    ::close(fd);
    QVERIFY(QFileInfo::exists(socket_path));

    SingleInstance next(data_file());
    QCOMPARE(next.claim(), Role::first);
    int shown = 0;
    next.on_show_request([&] { ++shown; });
    // Shows that the new owner really listens on the path the dead socket had occupied.
    QCOMPARE(claim_elsewhere(data_file()), Role::other_copy);
    QCOMPARE(shown, 1);
}

void TestSingleInstance::a_copy_that_holds_the_file_but_does_not_answer_is_not_joined()
{
    const QString lock_path = SingleInstance(data_file()).lock_path();
    const int held = ::open(QFile::encodeName(lock_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    QVERIFY(held >= 0);
    // A flock() lock belongs to the open file, not to the process, so this descriptor shuts out
    // another open of the same file even within this process.
    QVERIFY(::flock(held, LOCK_EX) == 0);
    QCOMPARE(claim_elsewhere(data_file(), 300), Role::unreachable);

    // Once that copy has ended, the next start is the running copy.
    ::close(held);
    // Closing the only descriptor drops the lock but leaves the lock file, so the file's existence
    // alone must not count as a running copy.
    SingleInstance next(data_file());
    QCOMPARE(next.claim(), Role::first);
}

void TestSingleInstance::a_peer_with_anything_but_the_request_is_sent_away()
{
    SingleInstance first(data_file());
    QCOMPARE(first.claim(), Role::first);
    int shown = 0;
    first.on_show_request([&] { ++shown; });

    QLocalSocket peer;
    peer.connectToServer(first.socket_path());
    QVERIFY(peer.waitForConnected(2000));
    peer.write(QByteArray("raise-and-run /bin/sh\n"));
    peer.flush();
    // The retries run this thread's event loop, which both the server and the peer need to see the
    // line and the disconnection.
    QTRY_COMPARE(peer.state(), QLocalSocket::UnconnectedState);
    QCOMPARE(peer.readAll(), QByteArray());
    QCOMPARE(shown, 0);

    // The server is still there for a proper request.
    QCOMPARE(claim_elsewhere(data_file()), Role::other_copy);
    QCOMPARE(shown, 1);
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "test_single_instance.moc"
