/*
 * Checks how the copies that file-sync programs leave beside a data file are recognised and
 * cleared away. The first test decides on names alone: a table pairs a file name with a data
 * file's name, and is_conflict_copy must accept or reject the pair. The second needs real files in
 * a scratch directory, since it looks at which paths conflict_copies_of returns and where
 * move_to_merged then puts them.
 */
#include "harness.h"
#include "store/conflict_files.h"
#include "store/data_file.h"
#include "store/note_history.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace store;

class TestConflictFiles : public QObject {
    Q_OBJECT

private slots:
    void each_sync_engines_copy_is_known_by_its_name_data();
    void each_sync_engines_copy_is_known_by_its_name();
    void the_copies_are_found_beside_the_file_and_moved_out_privately();
};

void TestConflictFiles::each_sync_engines_copy_is_known_by_its_name_data()
{
    QTest::addColumn<QString>("name");
    // The data file's name is a column because the answer belongs to the pair, not to the copy's
    // name alone.
    QTest::addColumn<QString>("data_name");
    QTest::addColumn<bool>("copy");
    const QString data = QStringLiteral("tolvik.json");
    QTest::newRow("Syncthing") << "tolvik.sync-conflict-20270104-120000-ABCDEFG.json" << data << true;
    QTest::newRow("Nextcloud and ownCloud") << "tolvik (conflicted copy 2027-01-04 120000).json" << data << true;
    QTest::newRow("Dropbox with an owner") << "tolvik (Kim Min-ji's conflicted copy 2027-01-04).json" << data << true;
    QTest::newRow("Dropbox without an owner") << "tolvik (conflicted copy 2027-01-04).json" << data << true;
    // The leading dot is part of the data file's name, so the copy has to begin with ".tolvik",
    // dot included.
    QTest::newRow("Syncthing, of a hidden file") << ".tolvik.sync-conflict-20270104-120000-ABCDEFG.json"
                                                 << ".tolvik.json" << true;
    // The rows from here down must give false.
    QTest::newRow("the data file itself") << "tolvik.json" << data << false;
    QTest::newRow("another file's copy") << "other.sync-conflict-20270104-120000-ABCDEFG.json" << data << false;
    // A bare prefix test would accept this one, as "tolvik2" begins with "tolvik".
    QTest::newRow("a longer name that starts alike") << "tolvik2.sync-conflict-20270104-120000-ABCDEFG.json" << data
                                                     << false;
    QTest::newRow("another extension") << "tolvik.sync-conflict-20270104-120000-ABCDEFG.txt" << data << false;
    // The date has seven digits, 2027014, where the accepted name has eight.
    QTest::newRow("a short date") << "tolvik.sync-conflict-2027014-120000-ABCDEFG.json" << data << false;
    QTest::newRow("a device id in small letters") << "tolvik.sync-conflict-20270104-120000-abcdefg.json" << data
                                                  << false;
    QTest::newRow("Syncthing's temporary file") << ".syncthing.tolvik.json.tmp" << data << false;
    QTest::newRow("our own conflict copy") << ".tolvik.json.conflict-2027-01-04T12:00:00" << ".tolvik.json" << false;
    QTest::newRow("Nextcloud without the time") << "tolvik (conflicted copy 2027-01-04).json.bak" << data << false;
    QTest::newRow("Nextcloud with the date spelt otherwise") << "tolvik (conflicted copy 04-01-2027 120000).json"
                                                             << data << false;
    QTest::newRow("Dropbox's copy of another name") << "notes (Kim's conflicted copy 2027-01-04).json" << data << false;
    // Up to the ".json" this equals an accepted name, so the match has to reach the end of the
    // text.
    QTest::newRow("a copy with something after it") << "tolvik (conflicted copy 2027-01-04).json~" << data << false;
}

void TestConflictFiles::each_sync_engines_copy_is_known_by_its_name()
{
    QFETCH(QString, name);
    QFETCH(QString, data_name);
    QFETCH(bool, copy);
    QCOMPARE(is_conflict_copy(name, data_name), copy);
}

void TestConflictFiles::the_copies_are_found_beside_the_file_and_moved_out_privately()
{
    test_support::DataDir dir;
    const QString target = dir.path() + QStringLiteral("/tolvik.json");
    // The first two are copies and the third is a bystander that must stay where it is.
    const QStringList names{QStringLiteral("tolvik (conflicted copy 2027-01-04).json"),
                            QStringLiteral("tolvik.sync-conflict-20270104-120000-ABCDEFG.json"),
                            QStringLiteral("tolvik.json.bak")};
    for (const QString &name : names) {
        // Each QFile closes at the end of its turn of the loop, so the bytes are out before the
        // search below.
        QFile file(dir.path() + u'/' + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{}");
    }
    const QStringList found = conflict_copies_of(target);
    QCOMPARE(found.size(), 2);
    for (const QString &path : found) {
        QVERIFY(move_to_merged(path));
        QVERIFY(!QFileInfo::exists(path));
        const QFileInfo moved(dir.merged() + u'/' + QFileInfo(path).fileName());
        QVERIFY(moved.exists());
        // Only the read and write bits of group and others are compared; the owner's bits don't
        // matter here.
        QCOMPARE(moved.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());
    }
    QVERIFY(conflict_copies_of(target).isEmpty());
    QVERIFY(QFileInfo::exists(dir.path() + QStringLiteral("/tolvik.json.bak")));
    // A second copy of the same name keeps the first.
    QFile again(found.front());
    // The first copy has moved away, so this creates a new file at its old path.
    QVERIFY(again.open(QIODevice::WriteOnly));
    again.write("[]");
    again.close();
    QVERIFY(move_to_merged(found.front()));
    // Two files moved in the loop and one more of the same name make three; overwriting would
    // leave two.
    QCOMPARE(QDir(dir.merged()).entryList(QDir::Files).size(), 3);
}

QTEST_GUILESS_MAIN(TestConflictFiles)
#include "test_conflict_files.moc"
