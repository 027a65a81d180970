/*
 * Runs the guard that keeps one copy per data file, with real sockets and lock files in a
 * temporary runtime directory. The test's own thread holds the running copy and its event loop,
 * while a second copy claims or delivers on another thread through the helpers below. A request
 * travels as one line of text: request_line writes it, parse_request_line reads it, the running
 * copy's handler receives it, and the asker learns a Role or a Delivery. Other tests imitate a
 * peer that breaks the rules, a crashed copy and a silent one, then check that a proper start
 * still works.
 */
#include "app/command_line.h"
#include "app/single_instance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>

#include <QThread>

#include <cstring>
#include <functional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using app::Request;
using app::SingleInstance;
using Role = SingleInstance::Role;
using Delivery = SingleInstance::Delivery;

Q_DECLARE_METATYPE(Request::Kind)

namespace {

// Runs `work` on a thread of its own while this thread serves the first instance's socket.
void run_elsewhere(const std::function<void()> &work)
{
    // claim and deliver wait for the other side, and its answer comes from the event loop of this
    // thread. Called directly, they would wait for a socket that nobody serves.
    QThread *thread = QThread::create(work);
    thread->start();
    // wait returns false after 10 ms, so waiting and serving take turns; it returns true once the
    // thread has finished, and only then may the thread be deleted.
    while (!thread->wait(10))
        QCoreApplication::processEvents();
    delete thread;
}

Role claim_elsewhere(const QString &data_file, int patience_ms = 10000, const Request &request = {})
{
    // Starts as a role that no caller of this helper expects, so a claim that did not run would
    // fail the test.
    Role role = Role::unprotected;
    run_elsewhere([&] {
        SingleInstance later(data_file, patience_ms);
        role = later.claim(request);
    });
    return role;
}

// Unlike claim_elsewhere, this asks without offering to become the running copy: with nobody there
// the answer is none_running, where claim gives first.
Delivery deliver_elsewhere(const QString &data_file, const Request &request)
{
    Delivery delivery = Delivery::unreachable;
    run_elsewhere([&] {
        SingleInstance later(data_file, 2000);
        delivery = later.deliver(request);
    });
    return delivery;
}

int mode_of(const QString &path)
{
    // lstat looks at a link itself, not at its target. A missing path gives -1, whose bits are all
    // set, so a check that mode & 077 is 0 fails for it too; 07777 cuts off the bits for the file
    // type.
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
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
    void request_lines_are_taken_only_in_their_one_spelling_data();
    void request_lines_are_taken_only_in_their_one_spelling();
    void every_request_is_written_as_a_line_that_reads_back_the_same_data();
    void every_request_is_written_as_a_line_that_reads_back_the_same();
    void a_new_note_request_reaches_the_running_copy_with_its_text_intact();
    void a_peer_sending_more_than_one_line_is_cut_off();
    void quit_is_handed_over_and_the_asker_sees_the_copy_end();

private:
    QTemporaryDir *runtime = nullptr;
    QTemporaryDir *home = nullptr;
    QString data_file() const { return home->filePath(QStringLiteral(".tolvik.json")); }
};

void TestSingleInstance::init()
{
    runtime = new QTemporaryDir;
    home = new QTemporaryDir;
    // A QTemporaryDir is open to its owner alone, which the guard demands of the runtime
    // directory.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime->path()));
}

void TestSingleInstance::cleanup()
{
    delete runtime;
    delete home;
    qunsetenv("XDG_RUNTIME_DIR");
    // Cleared here and not at the end of the test that sets it, since a failed check returns from
    // that test early.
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
    // link points to the directory a, and the data file in it does not exist. The key therefore
    // has to come from the resolved directory, not from resolving the file.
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
    // The fallback is made below TMPDIR, so pointing that at a temporary directory keeps the test
    // out of the system's own.
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    const QString fallback = temp.path() + QStringLiteral("/tolvik-") + QString::number(::geteuid());

    QCOMPARE(SingleInstance::private_runtime_dir(), runtime->path());

    // A runtime directory that others can enter is passed over for a private one of our own.
    QVERIFY(::chmod(QFile::encodeName(runtime->path()).constData(), 0755) == 0);
    QCOMPARE(SingleInstance::private_runtime_dir(), fallback);
    QCOMPARE(mode_of(fallback), 0700);

    // One that someone else made, or opened to others, is not used at all: the guard is off, not exposed.
    QVERIFY(::chmod(QFile::encodeName(fallback).constData(), 0777) == 0);
    // The runtime directory still has mode 0755, so both candidates are out and the answer is an
    // empty string.
    QCOMPARE(SingleInstance::private_runtime_dir(), QString());
    SingleInstance unguarded(data_file());
    QCOMPARE(unguarded.claim(), Role::unprotected);
    // rmdir succeeds only on an empty directory, so this also shows that the unprotected claim
    // left no lock or socket there.
    QVERIFY(::rmdir(QFile::encodeName(fallback).constData()) == 0);
    // home would pass as a directory, being private and our own; it is refused because the
    // fallback is now a link to it.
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

    QCOMPARE(claim_elsewhere(data_file()), Role::other_copy);
    // Read without waiting: by the time the second copy has its answer, the handler must have run.
    QCOMPARE(shown, 1);
    QCOMPARE(claim_elsewhere(data_file()), Role::other_copy);
    QCOMPARE(shown, 2);

    // Another data file is another copy's business.
    QTemporaryDir other_home;
    // Both copies use one runtime directory, so the name made from the data file is all that keeps
    // them apart.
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
    // address starts zeroed and one byte is left over, so the path stays terminated. A path too
    // long would be cut, and the exists check below would catch it.
    std::strncpy(address.sun_path, QFile::encodeName(socket_path).constData(), sizeof address.sun_path - 1);
    // bind creates the file and close does not remove it; without listen, a connection to it is
    // refused.
    QVERIFY(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0);
    ::close(fd);
    QVERIFY(QFileInfo::exists(socket_path));

    SingleInstance next(data_file());
    QCOMPARE(next.claim(), Role::first);
    int shown = 0;
    next.on_show_request([&] { ++shown; });
    QCOMPARE(claim_elsewhere(data_file()), Role::other_copy);
    QCOMPARE(shown, 1);
}

void TestSingleInstance::a_copy_that_holds_the_file_but_does_not_answer_is_not_joined()
{
    const QString lock_path = SingleInstance(data_file()).lock_path();
    const int held = ::open(QFile::encodeName(lock_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    QVERIFY(held >= 0);
    // An flock belongs to the opened file, not to the process, so this descriptor shuts out the
    // claim below although both run in one program.
    QVERIFY(::flock(held, LOCK_EX) == 0);
    // Nobody can answer, so 300 ms of patience replace the default 10 seconds. The role must not
    // be first, or two copies would use one data file.
    QCOMPARE(claim_elsewhere(data_file(), 300), Role::unreachable);

    // Once that copy has ended, the next start is the running copy.
    ::close(held);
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
    // The kernel completes the connection before the server accepts it, which is why connecting
    // works on the server's own thread. Serving begins in QTRY_COMPARE, which runs the event loop.
    QVERIFY(peer.waitForConnected(2000));
    peer.write(QByteArray("raise-and-run /bin/sh\n"));
    peer.flush();
    QTRY_COMPARE(peer.state(), QLocalSocket::UnconnectedState);
    QCOMPARE(peer.readAll(), QByteArray());
    QCOMPARE(shown, 0);

    // The server is still there for a proper request.
    QCOMPARE(claim_elsewhere(data_file()), Role::other_copy);
    QCOMPARE(shown, 1);
}

void TestSingleInstance::request_lines_are_taken_only_in_their_one_spelling_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<Request::Kind>("kind");
    QTest::addColumn<QString>("text");
    const auto encoded = [](const QByteArray &utf8) { return "new-note " + utf8.toBase64() + "\n"; };
    QTest::newRow("show") << QByteArray("show\n") << true << Request::Kind::show << "";
    QTest::newRow("quit") << QByteArray("quit\n") << true << Request::Kind::quit << "";
    QTest::newRow("a blank new note") << QByteArray("new-note\n") << true << Request::Kind::new_note << "";
    QTest::newRow("a new note with Korean lines and an emoji")
        << encoded("장보기 목록\n🍎 두 개") << true << Request::Kind::new_note << "장보기 목록\n🍎 두 개";
    // Base64 turns 1048576 bytes into 4 * 349526 = 1398104 characters; with the word, the space
    // and the line feed the line has 1398114 bytes.
    QTest::newRow("a new note of exactly 1 MiB") << encoded(QByteArray(app::LONGEST_NOTE_TEXT, 'x')) << true
                                                 << Request::Kind::new_note << QString(app::LONGEST_NOTE_TEXT, u'x');
    // In refused rows kind and text only fill the columns; the test returns before it looks at
    // them.
    QTest::newRow("a request without its line feed is refused") << QByteArray("show") << false << Request::Kind::show
                                                                << "";
    QTest::newRow("a carriage return is refused") << QByteArray("show\r\n") << false << Request::Kind::show << "";
    QTest::newRow("another case is refused") << QByteArray("SHOW\n") << false << Request::Kind::show << "";
    QTest::newRow("a trailing space is refused") << QByteArray("quit \n") << false << Request::Kind::show << "";
    QTest::newRow("two requests in one line are refused") << QByteArray("show\nquit\n") << false
                                                          << Request::Kind::show << "";
    QTest::newRow("an empty text is refused: a blank note has its own line")
        << QByteArray("new-note \n") << false << Request::Kind::show << "";
    QTest::newRow("text in the clear is refused") << QByteArray("new-note 장보기\n") << false << Request::Kind::show
                                                  << "";
    QTest::newRow("base64 without its padding is refused") << QByteArray("new-note YWI\n") << false
                                                           << Request::Kind::show << "";
    // The last character carries bits that belong to no byte. A lenient decoder drops them, and
    // the same text would have a second spelling.
    QTest::newRow("base64 with stray low bits is refused") << QByteArray("new-note YWJ=\n") << false
                                                           << Request::Kind::show << "";
    QTest::newRow("the URL alphabet of base64 is refused") << QByteArray("new-note -_8=\n") << false
                                                           << Request::Kind::show << "";
    QTest::newRow("text that is not UTF-8 is refused") << encoded("caf\xe9") << false << Request::Kind::show << "";
    QTest::newRow("text of 1 MiB and a byte is refused") << encoded(QByteArray(app::LONGEST_NOTE_TEXT + 1, 'x'))
                                                         << false << Request::Kind::show << "";
    QTest::newRow("an import of a whole path") << QByteArray("import " + QByteArray("/home/u/내 메모").toBase64() + "\n")
                                               << true << Request::Kind::import_notes << "/home/u/내 메모";
    QTest::newRow("an import of a relative path is refused")
        << QByteArray("import " + QByteArray("notes").toBase64() + "\n") << false << Request::Kind::show << "";
    // The slash and 4096 letters make 4097 bytes, one over; the limit counts the decoded path, not
    // its base64.
    QTest::newRow("an import of a path longer than 4096 bytes is refused")
        << QByteArray("import " + ("/" + QByteArray(4096, 'a')).toBase64() + "\n") << false << Request::Kind::show
        << "";
    QTest::newRow("an unknown request is refused") << QByteArray("raise-and-run /bin/sh\n") << false
                                                   << Request::Kind::show << "";
}

void TestSingleInstance::request_lines_are_taken_only_in_their_one_spelling()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, taken);
    QFETCH(Request::Kind, kind);
    QFETCH(QString, text);
    const std::optional<Request> request = app::parse_request_line(line);
    QCOMPARE(request.has_value(), taken);
    // A line that is taken must fit the longest length, or the running copy would cut off a proper
    // request as endless.
    QVERIFY(line.size() <= app::longest_request_line() || !taken);
    if (!taken)
        return;
    QCOMPARE(request->kind, kind);
    QCOMPARE(request->text, text);
}

void TestSingleInstance::every_request_is_written_as_a_line_that_reads_back_the_same_data()
{
    QTest::addColumn<Request::Kind>("kind");
    QTest::addColumn<QString>("text");
    QTest::newRow("show") << Request::Kind::show << "";
    QTest::newRow("quit") << Request::Kind::quit << "";
    QTest::newRow("a blank note") << Request::Kind::new_note << "";
    // Encoded in base64, the line feeds vanish from the line, so quit and show inside a note
    // cannot pass as requests of their own.
    QTest::newRow("a note whose text holds line feeds and a request")
        << Request::Kind::new_note << "장보기\nquit\nshow";
    // 가 has three bytes in UTF-8: 1048576 / 3 gives 349525 characters or 1048575 bytes, one below
    // the limit.
    QTest::newRow("the longest note") << Request::Kind::new_note << QString(app::LONGEST_NOTE_TEXT / 3, u'가');
    QTest::newRow("an import of a path with a line feed in it") << Request::Kind::import_notes << "/tmp/a\nquit";
}

void TestSingleInstance::every_request_is_written_as_a_line_that_reads_back_the_same()
{
    QFETCH(Request::Kind, kind);
    QFETCH(QString, text);
    const Request request{kind, text};
    const QByteArray line = app::request_line(request);
    QVERIFY(line.endsWith('\n'));
    QCOMPARE(line.count('\n'), 1);
    QVERIFY(line.size() <= app::longest_request_line());
    QCOMPARE(app::parse_request_line(line), std::optional<Request>(request));
}

void TestSingleInstance::a_new_note_request_reaches_the_running_copy_with_its_text_intact()
{
    SingleInstance first(data_file());
    QCOMPARE(first.claim(), Role::first);
    QList<Request> received;
    first.on_request([&](const Request &request) { received.append(request); });

    const Request note{Request::Kind::new_note, QStringLiteral("장보기 목록\n🍎 두 개")};
    QCOMPARE(claim_elsewhere(data_file(), 10000, note), Role::other_copy);
    const Request longest{Request::Kind::new_note, QString(app::LONGEST_NOTE_TEXT / 3, u'가')};
    QCOMPARE(claim_elsewhere(data_file(), 10000, longest), Role::other_copy);
    QCOMPARE(claim_elsewhere(data_file()), Role::other_copy);
    // The claim without a request arrives as a default Request, the same that the show handler
    // counts in other tests. Equal lists also prove the order and that nothing came twice.
    QCOMPARE(received, (QList<Request>{note, longest, Request{}}));
}

void TestSingleInstance::a_peer_sending_more_than_one_line_is_cut_off()
{
    SingleInstance first(data_file());
    QCOMPARE(first.claim(), Role::first);
    int requests = 0;
    first.on_request([&](const Request &) { ++requests; });

    QLocalSocket peer;
    peer.connectToServer(first.socket_path());
    QVERIFY(peer.waitForConnected(2000));
    // No line feed ever comes, so the server has to judge by length alone; waiting for the end of
    // the line would let its buffer grow.
    const QByteArray endless = "new-note " + QByteArray(app::longest_request_line() + 4096, 'A');
    peer.write(endless);
    QTRY_COMPARE(peer.state(), QLocalSocket::UnconnectedState);
    QCOMPARE(requests, 0);

    // Two requests in one go are not one request.
    QLocalSocket twice;
    twice.connectToServer(first.socket_path());
    QVERIFY(twice.waitForConnected(2000));
    twice.write("show\nquit\n");
    twice.flush();
    QTRY_COMPARE(twice.state(), QLocalSocket::UnconnectedState);
    QCOMPARE(twice.readAll(), QByteArray());
    QCOMPARE(requests, 0);

    QCOMPARE(claim_elsewhere(data_file()), Role::other_copy);
    QCOMPARE(requests, 1);
}

void TestSingleInstance::quit_is_handed_over_and_the_asker_sees_the_copy_end()
{
    QCOMPARE(deliver_elsewhere(data_file(), {Request::Kind::quit, {}}), Delivery::none_running);

    // On the heap, so that the test can end this copy by delete while asker is still there to
    // notice.
    auto *first = new SingleInstance(data_file());
    QCOMPARE(first->claim(), Role::first);
    QList<Request::Kind> received;
    first->on_request([&](const Request &request) { received.append(request.kind); });
    // taken means handed over, not ended: this handler only notes the request, and the copy runs
    // on until the delete below.
    QCOMPARE(deliver_elsewhere(data_file(), {Request::Kind::quit, {}}), Delivery::taken);
    QCOMPARE(received, QList<Request::Kind>{Request::Kind::quit});

    SingleInstance asker(data_file());
    QVERIFY2(!asker.wait_until_ended(200), "the copy still runs");
    delete first;
    QVERIFY(asker.wait_until_ended(2000));
    // Its lock file stays behind, free: nobody runs to be asked.
    QVERIFY(QFileInfo::exists(asker.lock_path()));
    // The answer is the same as at the start, when no copy had yet run, so the lock on the file
    // counts and not its existence.
    QCOMPARE(deliver_elsewhere(data_file(), {Request::Kind::quit, {}}), Delivery::none_running);
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "test_single_instance.moc"
