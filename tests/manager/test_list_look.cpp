/*
 * Renders the manager's rows and controls and checks them by text, text width and sampled pixels.
 * Tests fill a ManagerFixture through show_notes, look up a NoteRow by its id, and compare what it
 * shows with the full line it was cut from. Where geometry or pixels are read, the window is first
 * waited for until exposed, so that its layout has settled. Stored text is checked apart from
 * shown text, since searches run on the former.
 */
#include "harness.h"
#include "manager_rows.h"
#include "manager/manager_window.h"
#include "manager/note_row.h"
#include "manager/trash_window.h"
#include "manager/virtual_list.h"
#include "note/sticky_note.h"
#include "store/note_list.h"
#include "widgets/flat_button.h"
#include "widgets/fonts.h"
#include "widgets/glyph_label.h"
#include "widgets/glyphs.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTest>

using test_support::ManagerFixture;
using test_support::note;
using test_support::row_ids;
using test_support::row_of;
using test_support::row_titles;
using test_support::rows;
using test_support::show_notes;

// How the list's rows and the manager's dark parts look: lines cut before the trash glyph, pictures as glyphs.
class TestListLook : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void long_lines_are_cut_before_the_trash_glyph();
    void an_open_note_keeps_its_whole_marker_data();
    void an_open_note_keeps_its_whole_marker();
    void pictures_show_as_glyphs_and_are_still_found_by_their_tokens();
    void the_sort_drop_down_and_the_scroll_bar_are_dark();
};

void TestListLook::cleanup()
{
    test_support::flush_deletions();
    QVERIFY2(QApplication::topLevelWidgets().isEmpty(), "a window outlived its test");
}

void TestListLook::long_lines_are_cut_before_the_trash_glyph()
{
    ManagerFixture f;
    ManagerWindow *m = f.manager;
    QVERIFY(QTest::qWaitForWindowExposed(m));
    store::Json notes = store::Json::object();
    notes["long"] = note("아주 긴 제목이 붙은 메모는 줄의 끝까지 가득 찹니다", "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW",
                         "노랑", "2026-01-02T10:00:00");
    notes["short"] = note("짧은 제목", "짧은 글", "파랑", "2026-01-01T10:00:00");
    show_notes(m, notes);
    NoteRow *row = row_of(m, QStringLiteral("long"));
    QVERIFY(row);
    const int room = row->del_btn->x() - 8;
    for (const QString &shown : {row->shown_title(), row->shown_preview()}) {
        QVERIFY2(shown.endsWith(QStringLiteral("…")), qPrintable(shown));
    }
    // chopped(1) drops the "…", a single UTF-16 unit; the remainder must be an unaltered start of
    // the full line.
    QVERIFY(row->title_line.startsWith(row->shown_title().chopped(1)));
    QVERIFY(row->preview.startsWith(row->shown_preview().chopped(1)));
    // Nothing of the lines is drawn within a few pixels left of the glyph, nor under it.
    const QImage shot = row->grab().toImage();
    // The yellow note's background. The comparison is exact, so even the faint antialiased edge of
    // a letter counts as ink.
    const QColor bg("#fff59d");
    for (int x = room; x < row->del_btn->x(); ++x)
        for (int y = 0; y < shot.height(); ++y)
            QVERIFY2(shot.pixelColor(x, y) == bg, qPrintable(QStringLiteral("ink at %1,%2").arg(x).arg(y)));
    // What fits stays whole.
    NoteRow *other = row_of(m, QStringLiteral("short"));
    QCOMPARE(other->shown_title(), QStringLiteral("짧은 제목"));
    QCOMPARE(other->shown_preview(), QStringLiteral("짧은 글"));
}

// Qt Test pairs this with the test by the _data suffix and runs the test once per row. fits_alone
// and cut are not opposites: the second title fits without the marker but not with it, so both are
// true.
void TestListLook::an_open_note_keeps_its_whole_marker_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("fits_alone");
    QTest::addColumn<bool>("cut");
    QTest::newRow("a title longer than the row is cut before the marker")
        << QStringLiteral("아주 긴 제목이 붙은 메모는 줄의 끝까지 가득 찹니다") << false << true;
    QTest::newRow("a title of twenty letters that fits alone but not with the marker is cut")
        << QStringLiteral("다음주월요일회의준비물목록과발표자료정리") << true << true;
    QTest::newRow("a title that fits with its marker stays whole") << QStringLiteral("짧은 제목") << true << false;
}

void TestListLook::an_open_note_keeps_its_whole_marker()
{
    QFETCH(QString, title);
    QFETCH(bool, fits_alone);
    QFETCH(bool, cut);
    ManagerFixture f;
    ManagerWindow *m = f.manager;
    QVERIFY(QTest::qWaitForWindowExposed(m));
    store::Json notes = store::Json::object();
    notes["n"] = note(title.toUtf8().constData(), "본문", "노랑", "2026-01-02T10:00:00");
    show_notes(m, notes);
    m->open_note(QStringLiteral("n"), StickyNote::Opening::quiet);
    // Looked up after opening, since opening adds the marker to title_line and redraws the list.
    NoteRow *row = row_of(m, QStringLiteral("n"));
    QVERIFY(row);
    QCOMPARE(row->title_line, title + store::OPEN_MARKER);
    // What the row has room for, as it lays its lines out: from 8 px in to 4 px before the glyph.
    const int room = row->del_btn->x() - 4 - 8;
    // Must be the font the row draws its title with, or the widths measured here say nothing about
    // the row.
    const QFont font = ui::font(10, true);
    // These two check the data rows themselves: if the font or the row width changes so that a
    // title no longer suits its case, the test stops here.
    QCOMPARE(ui::text_width(font, title) <= room, fits_alone);
    QCOMPARE(ui::text_width(font, row->title_line) > room, cut);
    const QString shown = row->shown_title();
    QVERIFY2(shown.endsWith(store::OPEN_MARKER), qPrintable(shown));
    const QString head = shown.chopped(store::OPEN_MARKER.size());
    if (cut) {
        QVERIFY2(head.endsWith(QStringLiteral("…")), qPrintable(shown));
        QVERIFY(title.startsWith(head.chopped(1)));
        QVERIFY(head.size() > 1);
    } else {
        QCOMPARE(head, title);
    }
    QVERIFY(ui::text_width(font, shown) <= room);
    // Nothing of the line reaches the few pixels left of the trash glyph.
    const QImage shot = row->grab().toImage();
    const QColor bg("#fff59d");
    for (int x = row->del_btn->x() - 4; x < row->del_btn->x(); ++x)
        for (int y = 0; y < shot.height(); ++y)
            QVERIFY2(shot.pixelColor(x, y) == bg, qPrintable(QStringLiteral("ink at %1,%2").arg(x).arg(y)));
}

void TestListLook::pictures_show_as_glyphs_and_are_still_found_by_their_tokens()
{
    ManagerFixture f;
    ManagerWindow *m = f.manager;
    store::Json notes = store::Json::object();
    notes["two"] = note("[IMAGE:/tmp/a.png][IMAGE:/tmp/b.png] 둘", "[IMAGE:/tmp/a.png][IMAGE:/tmp/b.png] 둘\n끝",
                        "초록", "2026-01-02T10:00:00");
    // The title rule cuts the first line at 20 code points, which can leave a token without its end.
    notes["none"] = note("사진 [IMAGE:/tmp/a-ve", "[IMAGE: 열린 채\n]", "파랑", "2026-01-01T10:00:00");
    show_notes(m, notes);
    // A title and a preview treat an unclosed token differently: the title turns it into the
    // glyph, the preview keeps it as text. Line breaks in a preview become spaces, so 둘 and 끝 end
    // up on one line.
    QCOMPARE(row_titles(m), (QStringList{"🖼🖼 둘", "사진 🖼"}));
    QCOMPARE(row_of(m, QStringLiteral("two"))->preview, QStringLiteral("🖼🖼 둘 끝"));
    // A token without its "]" before the line's end is no picture.
    QCOMPARE(row_of(m, QStringLiteral("none"))->preview, QStringLiteral("[IMAGE: 열린 채 ]"));
    m->list_panel()->_focus_search();
    // b.png stands only in the stored token, not in what the row shows, while the glyph is shown
    // but not stored. So this search finds the note and the next one finds none.
    m->list_panel()->search_entry->setText(QStringLiteral("b.png"));
    QCOMPARE(row_ids(m), QStringList{"two"});
    m->list_panel()->search_entry->setText(QStringLiteral("🖼"));
    QVERIFY(row_ids(m).isEmpty());
    QCOMPARE(test_support::field(m->notes_data.at("two"), "text"),
             QStringLiteral("[IMAGE:/tmp/a.png][IMAGE:/tmp/b.png] 둘\n끝"));

    // The trash window's rows show them the same way.
    m->trash_data.set("gone", note("[IMAGE:/tmp/c.png]", "[IMAGE:/tmp/c.png] 사진", "노랑", "2026-01-01T10:00:00"));
    m->show_trash();
    TrashWindow *trash = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *t = qobject_cast<TrashWindow *>(w))
            trash = t;
    }
    QVERIFY(trash);
    QCOMPARE(trash->rows.at(0).title, QStringLiteral("🖼"));
    QCOMPARE(trash->rows.at(0).preview, QStringLiteral("🖼 사진"));
}

void TestListLook::the_sort_drop_down_and_the_scroll_bar_are_dark()
{
    ManagerFixture f;
    ManagerWindow *m = f.manager;
    QVERIFY(QTest::qWaitForWindowExposed(m));
    store::Json notes = store::Json::object();
    // All thirty share one stamp, as only their number matters: enough to overflow the list and
    // bring up the scroll bar.
    for (int i = 0; i < 30; ++i)
        notes[std::to_string(i)] = note("메모", "글", "노랑", "2026-01-01T10:00:00");
    show_notes(m, notes);
    QScrollBar *bar = m->list_panel()->canvas->verticalScrollBar();
    QVERIFY(bar->isVisible());
    const QImage track = bar->grab().toImage();
    // Dark from end to end, the handle a lighter grey than the track.
    int lightest = 0;
    for (int y = 0; y < track.height(); ++y) {
        for (int x = 0; x < track.width(); ++x) {
            const int lightness = track.pixelColor(x, y).lightness();
            // lightness() runs from 0 to 255, so the limit 0x90 is 144.
            QVERIFY2(lightness < 0x90, qPrintable(track.pixelColor(x, y).name()));
            lightest = std::max(lightest, lightness);
        }
    }
    // The list is unscrolled, so the handle sits at the top and the last pixel rows but one belong
    // to the track. Equal values would mean that the handle cannot be told from the track.
    QVERIFY(lightest > track.pixelColor(track.width() / 2, track.height() - 2).lightness());

    QMenu *menu = m->list_panel()->sort_menu->menu();
    // popup() returns at once, where exec() would block until the menu closes.
    menu->popup(m->list_panel()->sort_menu->mapToGlobal(QPoint(0, m->list_panel()->sort_menu->height())));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    const QImage drop = menu->grab().toImage();
    QAction *last = menu->actions().last();
    const QRect item = menu->actionGeometry(last);
    // Sampled close to the item's right edge, clear of its text, so that the background is read.
    QCOMPARE(drop.pixelColor(item.right() - 2, item.center().y()).name(), QStringLiteral("#3c3c3c"));
    menu->close();
}

QTEST_MAIN(TestListLook)
#include "test_list_look.moc"
