/*
 * Checks the daily backups that a save makes beside its normal work, one file for each day, by
 * moving a test clock from day to day and looking into the backup directory. The data file has its
 * own directory, which backups must leave alone. Saves go through save_data() as in the program,
 * so a backup that fails is also seen from the side of the save it must not stop.
 */
#include "store/backup.h"
#include "store/data_file.h"
#include "harness.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>

using namespace store;
using test_support::DataDir;

class TestBackup : public QObject {
    Q_OBJECT

private slots:
    // Takes back the clock set by on_day(), so that one test's date does not reach the next.
    void cleanup() { set_clock(nullptr); }
    void the_first_write_of_each_day_is_kept_once();
    void only_the_newest_fourteen_days_stay();
    void a_failing_backup_reports_once_and_never_blocks_the_write();
    void the_default_place_follows_xdg_data_home();
};

static void on_day(const QString &date)
{
    // The date is captured by value because the clock is asked during later saves, long after this
    // function has returned.
    set_clock([date] { return QDateTime::fromString(date + "T09:30:00", Qt::ISODate); });
}

static QByteArray read_file(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

static unsigned mode_of(const QString &path)
{
    struct stat st {};
    // A path that cannot be examined gives 0, which matches neither of the expected modes, so a
    // missing file fails the comparison.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : 0;
}

void TestBackup::the_first_write_of_each_day_is_kept_once()
{
    DataDir dir;
    on_day("2026-03-01");
    QVERIFY(save_data(Json::parse(R"({"a": {"text": "아침"}})"), Json::object()));
    // The file as the first save of the day left it. The evening save changes the data file, and
    // the backup must still equal these bytes.
    const QByteArray morning = dir.read();
    QVERIFY(save_data(Json::parse(R"({"a": {"text": "저녁"}})"), Json::object()));
    const QString first = dir.backups() + "/tolvik-2026-03-01.json";
    QCOMPARE(read_file(first), morning);
    QCOMPARE(mode_of(first), 0600u);
    QCOMPARE(mode_of(dir.backups()), 0700u);

    on_day("2026-03-02");
    QVERIFY(save_data(Json::parse(R"({"a": {"text": "다음 날"}})"), Json::object()));
    QCOMPARE(read_file(dir.backups() + "/tolvik-2026-03-02.json"), dir.read());
    QCOMPARE(read_file(first), morning);
    // Written through a temporary file that does not stay.
    QCOMPARE(QDir(dir.backups()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{"tolvik-2026-03-01.json", "tolvik-2026-03-02.json"}));
    // Nothing of the backups in the data file's directory.
    QVERIFY(dir.others().isEmpty());
}

void TestBackup::only_the_newest_fourteen_days_stay()
{
    DataDir dir;
    QVERIFY(QDir().mkpath(dir.backups()));
    // A file of the user's own in the backup directory; clearing out old days must pass it over.
    QFile mine(dir.backups() + "/my-notes.txt");
    QVERIFY(mine.open(QIODevice::WriteOnly));
    mine.close();
    const QDate start(2026, 1, 25);
    // Seventeen days run from 25 January to 10 February. Days 0 to 2 are dropped and 3 to 16 stay,
    // fourteen in all from 28 January on, across the end of a month.
    for (int day = 0; day < 17; ++day) {
        on_day(start.addDays(day).toString(Qt::ISODate));
        QVERIFY(save_data(Json::parse(R"({"a": {}})"), Json::object()));
    }
    QStringList expected{"my-notes.txt"};
    for (int day = 3; day < 17; ++day)
        expected << "tolvik-" + start.addDays(day).toString(Qt::ISODate) + ".json";
    expected.sort();
    QCOMPARE(QDir(dir.backups()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
}

void TestBackup::a_failing_backup_reports_once_and_never_blocks_the_write()
{
    DataDir dir;
    // A plain file where the directory should be.
    QVERIFY(QDir().mkpath(QFileInfo(dir.backups()).path()));
    QFile blocker(dir.backups());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    on_day("2026-04-01");
    bool first = false, second = false;
    const std::string out = test_support::capture_stdout([&] {
        first = save_data(Json::parse(R"({"a": {"text": "하나"}})"), Json::object());
        second = save_data(Json::parse(R"({"a": {"text": "둘"}})"), Json::object());
    });
    QVERIFY(first && second);
    QVERIFY(dir.read().contains("\"둘\""));
    const QString line = QString::fromStdString(out);
    QVERIFY2(line.startsWith("백업 실패: "), qPrintable(line));
    // Both saves meet the same failure on the same day, but the second says nothing.
    QCOMPARE(line.count('\n'), 1);
    QVERIFY(QFileInfo(dir.backups()).isFile());
}

void TestBackup::the_default_place_follows_xdg_data_home()
{
    // With no directory set, the path is worked out from the environment. The three checks below
    // change the variable between calls, so the result may not be kept from one call to the next.
    set_backup_dir({});
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", "/srv/data");
    QCOMPARE(backup_dir(), QStringLiteral("/srv/data/tolvik/backups"));
    // A relative value counts as unset, as the base directory rules say.
    qputenv("XDG_DATA_HOME", "relative");
    QCOMPARE(backup_dir(), QDir::homePath() + "/.local/share/tolvik/backups");
    qunsetenv("XDG_DATA_HOME");
    QCOMPARE(backup_dir(), QDir::homePath() + "/.local/share/tolvik/backups");
    // A null value means the variable was not set before, and it is already unset at this point.
    if (!saved.isNull())
        qputenv("XDG_DATA_HOME", saved);
}

QTEST_GUILESS_MAIN(TestBackup)
#include "test_backup.moc"
