/*
 * Checks the tray icon and what hangs on it: the drawn picture and the file that replaces it, the
 * lookup of resource files, the menu's effect on the manager window and its notes, and the
 * autostart entry. The picture and path tests call static functions and need no window. The menu
 * tests build a ManagerFixture, start the tray by hand, since the test platform reports none, and
 * trigger actions found by their label. Much of the menu's work runs later from the event loop, so
 * a plain check after a trigger pins what happens at once and a QTRY check waits for the rest.
 */
#include "harness.h"
#include "manager/manager_window.h"
#include "manager/open_notes.h"
#include "note/sticky_note.h"
#include "widgets/dialogs.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>

using test_support::ManagerFixture;

namespace {

// The tray image as the drawing's table gives it, region by region (both ends of every range included).
QRgb expected_tray_pixel(int x, int y)
{
    // The regions tested below do not overlap, so their order does not matter: (60, 18) is in the
    // band only and (60, 19) in the side border only.
    const auto in = [&](int x0, int x1, int y0, int y1) { return x >= x0 && x <= x1 && y >= y0 && y <= y1; };
    if (in(4, 60, 4, 18))
        return qRgba(0xF9, 0xE5, 0x47, 255);
    if (in(4, 6, 19, 57) || in(58, 60, 19, 57) || in(4, 60, 58, 60))
        return qRgba(0xF9, 0xA8, 0x25, 255);
    if (in(7, 57, 19, 57))
        return qRgba(0xFF, 0xF5, 0x9D, 255);
    // What is left is the margin, columns and rows 0 to 3 and 61 to 63.
    return qRgba(0, 0, 0, 0);
}

// Alpha comes first. Padding to eight digits keeps transparent black as #00000000 where the bare
// number would give a single 0.
QString argb(QRgb pixel)
{
    return QStringLiteral("#%1").arg(pixel, 8, 16, QLatin1Char('0')).toUpper();
}

// Needs a started tray, as it goes through the icon's menu. The label must match exactly; without
// a match the result is null.
QAction *menu_item(ManagerWindow *manager, const QString &text)
{
    for (QAction *action : manager->tray()->_tray_icon->contextMenu()->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

// The "updated" stamp is fixed in the past, so the quit test can tell a newly written stamp from
// this one.
const QByteArray ONE_NOTE = R"({"notes": {"n": {"title": "메모", "text": "메모", "color": "노랑",
    "geometry": "260x200+300+100", "updated": "2026-01-01T10:00:00"}}, "trash": {}})";

} // namespace

// Qt Test runs the private slots as tests, feeds each from the slot of the same name ending in
// _data, and calls cleanup() after each data row as well.
class TestTray : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void the_default_image_has_the_drawing_colours_at_its_sample_points_data();
    void the_default_image_has_the_drawing_colours_at_its_sample_points();
    void every_pixel_of_the_default_image_is_where_the_drawing_puts_it();
    void the_tray_picture_is_the_file_when_there_is_one_data();
    void the_tray_picture_is_the_file_when_there_is_one();
    void resources_are_found_beside_the_program_or_in_a_moved_installation_data();
    void resources_are_found_beside_the_program_or_in_a_moved_installation();
    void without_a_tray_the_manager_starts_without_an_icon_and_says_nothing();
    void the_menu_hides_and_opens_the_manager_after_the_menu_returns();
    void quit_removes_the_icon_at_once_then_shuts_down_as_the_close_button_does();
    void start_at_login_writes_and_removes_the_autostart_entry_and_ticks_as_the_file_is();
};

void TestTray::cleanup()
{
    // Deletions still pending are carried out first, so that a window already on its way out is
    // not counted as left over.
    test_support::flush_deletions();
    QVERIFY2(QApplication::topLevelWidgets().isEmpty(), "a window outlived its test");
}

// Most points sit on either side of an edge, so a region that is one pixel off fails a named row.
// The colours are written out here and do not come from expected_tray_pixel(), which leaves the
// two tests independent.
void TestTray::the_default_image_has_the_drawing_colours_at_its_sample_points_data()
{
    QTest::addColumn<QPoint>("pixel");
    QTest::addColumn<QString>("colour");
    QTest::newRow("the band at (30, 10) is the title yellow") << QPoint(30, 10) << "#FFF9E547";
    QTest::newRow("the left border at (5, 30) is the dark yellow") << QPoint(5, 30) << "#FFF9A825";
    QTest::newRow("the bottom border at (30, 59) is the dark yellow") << QPoint(30, 59) << "#FFF9A825";
    QTest::newRow("the body at (30, 30) is the note yellow") << QPoint(30, 30) << "#FFFFF59D";
    QTest::newRow("the corner (2, 2) is transparent black") << QPoint(2, 2) << "#00000000";
    QTest::newRow("the corner (62, 62) is transparent black") << QPoint(62, 62) << "#00000000";
    QTest::newRow("the band covers the border's top corners, (4, 4) and (60, 18)") << QPoint(60, 18) << "#FFF9E547";
    QTest::newRow("the side border starts under the band, (60, 19)") << QPoint(60, 19) << "#FFF9A825";
    QTest::newRow("the border is three pixels wide, (6, 40) is border") << QPoint(6, 40) << "#FFF9A825";
    QTest::newRow("and (7, 40) is body") << QPoint(7, 40) << "#FFFFF59D";
    QTest::newRow("the box ends at 60, (61, 30) is transparent") << QPoint(61, 30) << "#00000000";
    QTest::newRow("the bottom right corner (60, 60) is border") << QPoint(60, 60) << "#FFF9A825";
}

void TestTray::the_default_image_has_the_drawing_colours_at_its_sample_points()
{
    QFETCH(QPoint, pixel);
    QFETCH(QString, colour);
    const QImage image = AppTray::_make_default_tray_image();
    // Comparing text makes a failure print both colours in readable form.
    QCOMPARE(argb(image.pixel(pixel)), colour);
}

void TestTray::every_pixel_of_the_default_image_is_where_the_drawing_puts_it()
{
    const QImage image = AppTray::_make_default_tray_image();
    // The size comes first because the loop below reads up to (63, 63).
    QCOMPARE(image.size(), QSize(64, 64));
    // Without an alpha channel the margin would read as opaque black.
    QVERIFY(image.hasAlphaChannel());
    // Stops at the first wrong pixel, row by row, and reports its place and both colours.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            if (image.pixel(x, y) != expected_tray_pixel(x, y))
                QFAIL(qPrintable(QStringLiteral("(%1, %2) is %3, not %4")
                                     .arg(x).arg(y).arg(argb(image.pixel(x, y)), argb(expected_tray_pixel(x, y)))));
}

void TestTray::the_tray_picture_is_the_file_when_there_is_one_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QString>("expected");
    // 16 by 8 differs from the drawn image's 64 by 64, so the size alone tells which picture came
    // back.
    QImage red(16, 8, QImage::Format_ARGB32);
    red.fill(Qt::red);
    QByteArray png;
    {
        // The block ends the buffer's life, and with it the writing, before the bytes are used in
        // the rows.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        red.save(&buffer, "PNG");
    }
    // This row and the empty file have the same contents; only "exists" separates them. A missing
    // file falls back to the drawing, an unreadable one does not.
    QTest::newRow("no file gives the drawn image") << QByteArray() << false << "drawn";
    QTest::newRow("a picture gives that picture") << png << true << "file";
    QTest::newRow("a file that is no picture gives no icon at all") << QByteArray("not an image") << true << "none";
    QTest::newRow("an empty file gives no icon at all") << QByteArray() << true << "none";
    // Half the bytes still begin as a PNG does, so this reaches the decoder and fails there,
    // unlike the plain text above.
    QTest::newRow("a cut-off picture gives no icon at all") << png.left(png.size() / 2) << true << "none";
}

void TestTray::the_tray_picture_is_the_file_when_there_is_one()
{
    QFETCH(QByteArray, contents);
    QFETCH(bool, exists);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("app_icon.png"));
    if (exists) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }
    const std::optional<QImage> image = AppTray::_tray_image(path);
    if (expected == QLatin1String("none")) {
        // No value means no icon, which is a different result from the fallback drawing.
        QVERIFY(!image);
        return;
    }
    QVERIFY(image);
    if (expected == QLatin1String("drawn")) {
        QCOMPARE(*image, AppTray::_make_default_tray_image());
    } else {
        QCOMPARE(image->size(), QSize(16, 8));
        QCOMPARE(argb(image->pixel(3, 3)), QStringLiteral("#FFFF0000"));
    }
}

void TestTray::resources_are_found_beside_the_program_or_in_a_moved_installation_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("expected");
    // Both places hold the file here, so the row also fixes the order: beside the program wins.
    QTest::newRow("beside the program, as in the build tree")
        << QStringList{"bin/assets/app_icon.png", "share/tolvik/assets/app_icon.png"} << "bin/assets/app_icon.png";
    QTest::newRow("in the data directory next to the program's directory, wherever the installation is")
        << QStringList{"share/tolvik/assets/app_icon.png"} << "share/tolvik/assets/app_icon.png";
    // The lookup still returns a path when it finds nothing. Given a missing file, _tray_image()
    // then supplies the drawn image.
    QTest::newRow("nowhere: the path beside the program, which does not exist")
        << QStringList{} << "bin/assets/app_icon.png";
}

void TestTray::resources_are_found_beside_the_program_or_in_a_moved_installation()
{
    QFETCH(QStringList, files);
    QFETCH(QString, expected);
    QTemporaryDir root;
    // The program's directory exists in every row, even when no resource lies in it.
    QVERIFY(QDir(root.path()).mkpath(QStringLiteral("bin")));
    for (const QString &name : files) {
        QVERIFY(QDir(root.path()).mkpath(QFileInfo(name).path()));
        // Opening for writing creates an empty file, which is enough because the lookup goes by
        // existence and not by contents.
        QFile file(root.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // The root is a new temporary directory each time, so the result has to be derived from the
    // program's directory. The strings must match exactly, so no ".." may remain in the path.
    QCOMPARE(ManagerWindow::_resource_path_from(root.filePath(QStringLiteral("bin")),
                                                QStringLiteral("assets/app_icon.png")),
             root.filePath(expected));
}

void TestTray::without_a_tray_the_manager_starts_without_an_icon_and_says_nothing()
{
    // A precondition on the platform the tests run on: where a tray is available this test fails
    // here.
    QVERIFY(!AppTray::HAS_TRAY());
    std::string out;
    // A plain pointer, because construction and destruction each have to happen inside a capture
    // of their own.
    ManagerFixture *fixture = nullptr;
    out = test_support::capture_stdout([&] { fixture = new ManagerFixture(ONE_NOTE); });
    QVERIFY(!fixture->manager->tray()->_tray_icon);
    QCOMPARE(fixture->manager->open_notes.size(), std::size_t(1));
    // Output from the shutdown is added to that from the start, so the last check covers the
    // fixture's whole life.
    out += test_support::capture_stdout([&] { delete fixture; });
    QCOMPARE(QString::fromStdString(out), QString());
}

void TestTray::the_menu_hides_and_opens_the_manager_after_the_menu_returns()
{
    ManagerFixture fixture(ONE_NOTE);
    ManagerWindow *manager = fixture.manager;
    // Called directly because the manager makes no icon by itself on a platform without a tray.
    manager->tray()->_start_tray();
    QVERIFY(manager->tray()->_tray_icon);
    QCOMPARE(manager->tray()->_tray_icon->toolTip(), QStringLiteral("Tolvik"));
    QVERIFY(!manager->tray()->_tray_icon->icon().isNull());
    QStringList texts;
    for (QAction *action : manager->tray()->_tray_icon->contextMenu()->actions())
        texts << action->text();
    // The list comparison fixes the order of the entries as well as their wording.
    QCOMPARE(texts, (QStringList{"열기", "숨기기", "로그인 시 시작", "종료"}));

    menu_item(manager, QStringLiteral("숨기기"))->trigger();
    // trigger() has already returned here, so a window that is still visible proves the hiding was
    // put off.
    QVERIFY2(manager->isVisible(), "the work waits for the event loop");
    QTRY_VERIFY(!manager->isVisible());
    // The fixture holds one note, so the first entry is that note; its second half is the window.
    StickyNote *note = manager->open_notes.snapshot().front().second;
    QVERIFY2(note->isVisible(), "hiding the manager leaves the notes alone");

    // Minimised and then hidden, so "열기" has both states to undo.
    manager->showMinimized();
    manager->hide();
    menu_item(manager, QStringLiteral("열기"))->trigger();
    QTRY_VERIFY(manager->isVisible());
    QVERIFY(!manager->isMinimized());
    QTRY_VERIFY(manager->isActiveWindow());

    // "열기" on a shown manager that lost the focus to a note takes it back.
    note->activateWindow();
    // Waits until the manager has really lost the focus; otherwise the last check could pass on
    // the old state.
    QTRY_VERIFY(note->isActiveWindow());
    menu_item(manager, QStringLiteral("열기"))->trigger();
    QTRY_VERIFY(manager->isActiveWindow());
}

void TestTray::quit_removes_the_icon_at_once_then_shuts_down_as_the_close_button_does()
{
    ManagerFixture fixture(ONE_NOTE);
    ManagerWindow *manager = fixture.manager;
    manager->tray()->_start_tray();
    QVERIFY(manager->tray()->_tray_icon);
    manager->tray()->_tray_icon->show();
    test_support::flush_deletions();
    QTRY_COMPARE(manager->tray()->_tray_icon->isVisible(), true);
    QTest::qWait(1100); // "updated" counts whole seconds
    const QByteArray before = fixture.dir.read();

    menu_item(manager, QStringLiteral("종료"))->trigger();
    // Checked before the event loop runs again, so the icon must have gone within trigger()
    // itself.
    QVERIFY2(!manager->tray()->_tray_icon->isVisible(), "the icon goes before anything else");
    // The note is still open at this point and closes only in the wait that follows: the shutdown
    // is put off, the icon's removal is not.
    QCOMPARE(manager->open_notes.size(), std::size_t(1));
    QTRY_COMPARE(manager->open_notes.size(), std::size_t(0));
    QVERIFY(!manager->isVisible());
    const QByteArray after = fixture.dir.read();
    // The text did not change, but the stamp did: the wait of 1100 ms puts the shutdown's write in
    // a later second than any write before it.
    QVERIFY(after != before);
    const auto data = nlohmann::ordered_json::parse(after.toStdString());
    QCOMPARE(test_support::field(data["notes"]["n"], "text"), QStringLiteral("메모"));
    // Stamps in this form sort as text in the same order as in time, so a string comparison is
    // enough.
    QVERIFY(test_support::field(data["notes"]["n"], "updated") > QStringLiteral("2026-01-01T10:00:00"));
}

void TestTray::start_at_login_writes_and_removes_the_autostart_entry_and_ticks_as_the_file_is()
{
    QTemporaryDir config;
    // Set before the fixture exists, so that the entry is written under the temporary directory
    // and the user's own autostart directory is left alone.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    const QString entry = config.filePath(QStringLiteral("autostart/tolvik.desktop"));
    ManagerFixture fixture;
    ManagerWindow *manager = fixture.manager;
    manager->tray()->_start_tray();
    QAction *item = menu_item(manager, QStringLiteral("로그인 시 시작"));
    QVERIFY(item);
    QVERIFY(item->isCheckable());
    QVERIFY(!item->isChecked());

    // The tick of a checkable action flips within trigger(), while the file follows from the event
    // loop. That is why the tick is checked at once and the file is waited for.
    item->trigger();
    QVERIFY(item->isChecked());
    QTRY_VERIFY(QFileInfo::exists(entry));
    item->trigger();
    QVERIFY(!item->isChecked());
    QTRY_VERIFY(!QFileInfo::exists(entry));

    // Made or removed elsewhere (tolvik --autostart, by hand): the tick shows the file when the menu opens.
    QVERIFY(QDir(config.path()).mkpath(QStringLiteral("autostart")));
    // An empty file is enough to set the tick: its presence counts, not its contents.
    QFile made(entry);
    QVERIFY(made.open(QIODevice::WriteOnly));
    made.close();
    // Emitting the signal by hand stands for opening the menu, which is the moment the tick is
    // brought in line with the file.
    emit manager->tray()->_tray_icon->contextMenu()->aboutToShow();
    QVERIFY(item->isChecked());
    QVERIFY(made.remove());
    emit manager->tray()->_tray_icon->contextMenu()->aboutToShow();
    QVERIFY(!item->isChecked());

    // A place that cannot take the file: the user is told, and the tick shows there is none.
    const QString blocker = config.filePath(QStringLiteral("blocker"));
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // The variable now names a regular file, so no directory can be made beneath it and the write
    // must fail.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(blocker));
    // Clears the record of dialogs, so the single one counted below comes from this attempt.
    dialogs::testing::reset();
    item->trigger();
    // The tick goes on before the write is tried and stays on after it fails, until the next
    // opening of the menu corrects it.
    QVERIFY(item->isChecked());
    QTRY_COMPARE(dialogs::testing::shown().size(), 1);
    QCOMPARE(dialogs::testing::shown().front().kind, QStringLiteral("warning"));
    QVERIFY(dialogs::testing::shown().front().text.contains(blocker));
    emit manager->tray()->_tray_icon->contextMenu()->aboutToShow();
    QVERIFY(!item->isChecked());
    qunsetenv("XDG_CONFIG_HOME");
}

// These tests need widgets and so a QApplication, which this macro creates.
QTEST_MAIN(TestTray)
#include "test_tray.moc"
