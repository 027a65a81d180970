/*
 * Tests switching start at login on and off, with a temporary directory in place of the user's
 * home. init and cleanup run around every test and data row: one points HOME there and clears
 * XDG_CONFIG_HOME, the other resets the environment, which belongs to the whole process and would
 * carry over to the next row. The checks go from the place of the entry file and the program's
 * spelling in its Exec line to the full round of on and off and a failed write.
 */
#include "app/autostart.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

class TestAutostart : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void the_entry_lives_in_the_config_home_data();
    void the_entry_lives_in_the_config_home();
    void the_program_is_named_so_that_a_desktop_can_run_it_data();
    void the_program_is_named_so_that_a_desktop_can_run_it();
    void turning_it_on_writes_a_valid_entry_and_off_removes_it();
    void a_failure_says_why_and_leaves_no_file();

private:
    QTemporaryDir *home = nullptr;
    QByteArray saved_home;
    QByteArray saved_path;
};

void TestAutostart::init()
{
    home = new QTemporaryDir;
    saved_home = qgetenv("HOME");
    saved_path = qgetenv("PATH");
    qputenv("HOME", QFile::encodeName(home->path()));
    // A value from the session that runs the tests would otherwise decide the path, and the row
    // for an unset variable would fail.
    qunsetenv("XDG_CONFIG_HOME");
}

void TestAutostart::cleanup()
{
    qputenv("HOME", saved_home);
    qputenv("PATH", saved_path);
    qunsetenv("XDG_CONFIG_HOME");
    delete home;
}

void TestAutostart::the_entry_lives_in_the_config_home_data()
{
    QTest::addColumn<QString>("config_home");
    QTest::addColumn<QString>("under_home");
    QTest::newRow("unset: ~/.config") << QString() << ".config/autostart/tolvik.desktop";
    // /ABS stands for the temporary home, whose name is not fixed; an empty under_home means that
    // the entry is expected below config_home instead.
    QTest::newRow("an absolute XDG_CONFIG_HOME is used") << "/ABS/cfg" << "";
    QTest::newRow("a relative XDG_CONFIG_HOME is ignored") << "cfg" << ".config/autostart/tolvik.desktop";
}

void TestAutostart::the_entry_lives_in_the_config_home()
{
    QFETCH(QString, config_home);
    QFETCH(QString, under_home);
    // replace changes config_home in place, so the expected path below is built from the real
    // directory: /ABS/cfg has become the home path plus /cfg.
    if (!config_home.isEmpty())
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_home.replace(QLatin1String("/ABS"), home->path())));
    const QString expected = under_home.isEmpty() ? config_home + QStringLiteral("/autostart/tolvik.desktop")
                                                  : home->filePath(under_home);
    QCOMPARE(autostart::file_path(), expected);
}

void TestAutostart::the_program_is_named_so_that_a_desktop_can_run_it_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("on_path");
    QTest::addColumn<QString>("exec");
    QTest::newRow("found on the search path: its bare name") << "bin/tolvik" << true << "tolvik";
    // @ in the expected value is replaced by the home path before the comparison.
    QTest::newRow("elsewhere: its full path") << "bin/tolvik" << false << "@/bin/tolvik";
    QTest::newRow("a path with a space is quoted") << "my notes/tolvik" << false << "\"@/my notes/tolvik\"";
    // Two layers of escaping add up in a desktop entry. Quoting puts one backslash before each of
    // the four characters, and the string rules of the file then double every backslash: a dollar
    // ends up behind two backslashes, and a single backslash becomes four.
    QTest::newRow("quotes, dollars and backslashes are escaped inside the quotes")
        << "a\"$`\\b/tolvik" << false << "\"@/a\\\\\"\\\\$\\\\`\\\\\\\\b/tolvik\"";
    // A percent sign begins a field code in an Exec line, so a literal one is written twice; it
    // does not call for quotes.
    QTest::newRow("a percent sign is doubled") << "100%/tolvik" << false << "@/100%%/tolvik";
}

void TestAutostart::the_program_is_named_so_that_a_desktop_can_run_it()
{
    QFETCH(QString, program);
    QFETCH(bool, on_path);
    QFETCH(QString, exec);
    const QString path = home->filePath(program);
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // For the rows off the path, PATH names a directory that does not exist, so an installed copy
    // of the program cannot be found by accident.
    qputenv("PATH", QFile::encodeName(on_path ? QFileInfo(path).absolutePath() : home->filePath(QStringLiteral("none"))));
    QCOMPARE(autostart::exec_value(path), exec.replace(u'@', home->path()));
    if (!on_path) {
        // What a desktop reads back from the entry is the program's path again.
        const QString entry = home->filePath(QStringLiteral("check.desktop"));
        QFile out(entry);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(autostart::entry_text(autostart::exec_value(path)).toUtf8());
        out.close();
        // Where the validator is not installed this part is skipped, and the row rests on the
        // comparison above.
        if (!QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"), {"/usr/bin"}).isEmpty()) {
            QProcess validate;
            validate.start(QStringLiteral("/usr/bin/desktop-file-validate"), {entry});
            QVERIFY(validate.waitForFinished(20000));
            // Both streams must be empty, so a mere warning fails the row, and comparing the
            // output before the exit code puts the validator's own words in the failure report.
            QCOMPARE(validate.readAllStandardOutput() + validate.readAllStandardError(), QByteArray());
            QCOMPARE(validate.exitCode(), 0);
        }
    }
}

void TestAutostart::turning_it_on_writes_a_valid_entry_and_off_removes_it()
{
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home->filePath(QStringLiteral("fresh/config"))));
    QVERIFY(!autostart::enabled());
    QCOMPARE(autostart::set_enabled(false), QString());

    QCOMPARE(autostart::set_enabled(true), QString());
    QVERIFY(autostart::enabled());
    QFile file(autostart::file_path());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    QVERIFY(text.startsWith(QLatin1String("[Desktop Entry]\nType=Application\n")));
    QVERIFY(text.contains(QLatin1String("\nExec=")));
    // Once more changes nothing.
    QCOMPARE(autostart::set_enabled(true), QString());
    // Hidden files are listed as well, so a temporary file left beside the entry would show up
    // here.
    QCOMPARE(QDir(QFileInfo(autostart::file_path()).absolutePath()).entryList(QDir::Files | QDir::Hidden),
             QStringList{"tolvik.desktop"});

    QCOMPARE(autostart::set_enabled(false), QString());
    QVERIFY(!autostart::enabled());
    QVERIFY(!QFileInfo::exists(autostart::file_path()));
    QCOMPARE(autostart::set_enabled(false), QString());
}

void TestAutostart::a_failure_says_why_and_leaves_no_file()
{
    // A plain file where the configuration directory should be: no directory can be made under it.
    const QString blocker = home->filePath(QStringLiteral("config"));
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(blocker));
    const QString failure = autostart::set_enabled(true);
    QVERIFY2(failure.contains(blocker), qPrintable(failure));
    QVERIFY(!autostart::enabled());
}

QTEST_GUILESS_MAIN(TestAutostart)
#include "test_autostart.moc"
