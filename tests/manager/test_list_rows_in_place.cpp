#include "harness.h"
#include "manager_rows.h"
#include "manager/manager_window.h"
#include "manager/note_row.h"
#include "manager/virtual_list.h"
#include "note/note_editor.h"
#include "note/sticky_note.h"
#include "store/note_list.h"
#include "widgets/flat_button.h"
#include "widgets/glyph_label.h"

#include <QApplication>
#include <QLabel>
#include <QMap>
#include <QMenu>
#include <QScrollBar>
#include <QTest>

using test_support::ManagerFixture;
using test_support::field;

namespace {

const QDateTime START(QDate(2026, 3, 1), QTime(9, 0, 0));
const QStringList COLOURS{"노랑", "주황", "분홍", "보라", "초록", "파랑", "회색"};

// Forty notes in two families of titles, so that an initial-consonant search keeps half of them: "가을 NN" (ㄱㅇ)
// and "나무 NN" (ㄴㅁ), every colour, each updated a minute after the one before.
store::Json forty_notes()
{
    store::Json notes = store::Json::object();
    for (int i = 0; i < 40; ++i) {
        const QString number = QString::number(i).rightJustified(2, '0');
        const QString title = (i % 2 ? QStringLiteral("나무 ") : QStringLiteral("가을 ")) + number;
        const QString updated = START.addSecs(-3600 + 60 * i).toString(Qt::ISODate);
        notes["n" + number.toStdString()] =
            test_support::note(title.toUtf8().constData(), (title + QStringLiteral("\n내용 ") + number).toUtf8().constData(),
                               COLOURS[i % COLOURS.size()].toUtf8().constData(), updated.toUtf8().constData());
    }
    return notes;
}

bool has_pixel(const QImage &image, const QColor &colour)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) == colour)
                return true;
        }
    }
    return false;
}

QMap<int, NoteRow *> built(ManagerWindow *m)
{
    QMap<int, NoteRow *> rows;
    for (const int index : m->list_panel()->canvas->built_rows())
        rows.insert(index, qobject_cast<NoteRow *>(m->list_panel()->canvas->row_widget(index)));
    return rows;
}

// Every built row shows, in its place, the note the list puts there, as its record and its window say now: title
// with the open marker when the note is open, preview, colours, and the same to screen readers. No other row is
// left in the frame.
void check_rows(ManagerWindow *m)
{
    test_support::flush_deletions();
    const QMap<int, NoteRow *> rows = built(m);
    QVERIFY(!rows.isEmpty());
    for (auto it = rows.begin(); it != rows.end(); ++it) {
        NoteRow *row = it.value();
        QVERIFY(row);
        const std::string_view id_view = m->list_panel()->list_order().id(std::size_t(it.key()));
        const QString id = QString::fromUtf8(id_view.data(), qsizetype(id_view.size()));
        QVERIFY(m->notes_data.contains(store::to_std(id)));
        const store::Json &record = m->notes_data.at(store::to_std(id));
        const QString title = field(record, "title") +
                              (m->open_notes.contains(id) ? QStringLiteral("  ●열림") : QString());
        const QString preview = field(record, "text").replace('\n', ' ');
        const store::PaletteEntry &colours = store::palette_lookup(field(record, "color"));
        QCOMPARE(row->note_id, id);
        QCOMPARE(row->title_line, title);
        QCOMPARE(row->preview, preview);
        QCOMPARE(row->accessibleName(), title);
        QCOMPARE(row->accessibleDescription(), preview);
        QVERIFY(row->isVisible());
        QCOMPARE(row->geometry(), m->list_panel()->canvas->row_rect(it.key()));
        const QImage image = row->grab().toImage();
        QCOMPARE(image.pixelColor(1, 1), QColor(colours.bg));
        QCOMPARE(image.pixelColor(row->del_btn->geometry().topLeft()), QColor(colours.bg));
        QVERIFY2(has_pixel(image, QColor(colours.text)), qPrintable(id + " is not drawn in " + colours.text));
    }
    int shown = 0;
    for (NoteRow *row : m->list_panel()->list_frame->findChildren<NoteRow *>())
        shown += row->isHidden() ? 0 : 1;
    QCOMPARE(shown, rows.size());
}

// The rows built both before and after are the same widgets.
void check_in_place(const QMap<int, NoteRow *> &before, ManagerWindow *m)
{
    const QMap<int, NoteRow *> after = built(m);
    int kept = 0;
    for (auto it = before.begin(); it != before.end(); ++it) {
        if (after.contains(it.key())) {
            QVERIFY2(after.value(it.key()) == it.value(), qPrintable(QString("row %1 was built anew").arg(it.key())));
            ++kept;
        }
    }
    QVERIFY(kept > 0);
}

void choose_sort(ManagerWindow *manager, const QString &mode)
{
    for (QAction *action : manager->list_panel()->sort_menu->menu()->actions()) {
        if (action->text() == mode) {
            action->trigger();
            return;
        }
    }
    QFAIL("no such sort entry");
}

void type_at_start(StickyNote *note, const QString &text)
{
    const QString before = note->text_content;
    note->text_widget->setFocus();
    note->text_widget->moveCursor(QTextCursor::Start);
    test_support::type_text(note->text_widget, text);
    QTRY_COMPARE(note->text_content, text + before);
}

} // namespace

class TestListRowsInPlace : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void rows_in_view_follow_every_change_in_place();
    void rows_that_scroll_in_show_their_notes_and_the_list_empties_and_fills_again();
    void edits_between_redraws_leave_the_list_as_sorting_everything_would();
};

void TestListRowsInPlace::init()
{
    static int minutes = 0;
    minutes = 0;
    store::set_clock([] { return START.addSecs(60 * ++minutes); });
}

void TestListRowsInPlace::cleanup()
{
    store::set_clock(nullptr);
    test_support::flush_deletions();
    QVERIFY2(QApplication::topLevelWidgets().isEmpty(), "a window outlived its test");
}

void TestListRowsInPlace::rows_in_view_follow_every_change_in_place()
{
    ManagerFixture f;
    ManagerWindow *m = f.manager;
    QVERIFY(QTest::qWaitForWindowExposed(m));
    test_support::show_notes(m, forty_notes());
    check_rows(m);
    const QMap<int, NoteRow *> first = built(m);
    QCOMPARE(first.firstKey(), 0);

    // Opening a note writes it, which moves it to the top with its marker; every row stays the same widget.
    const QString id = first.value(4)->note_id;
    m->open_note(id);
    StickyNote *note = m->open_notes.get(id);
    QVERIFY(note);
    check_rows(m);
    check_in_place(first, m);
    QCOMPARE(built(m), first);
    QCOMPARE(first.value(0)->note_id, id);
    QCOMPARE(first.value(0)->title_line, field(m->notes_data.at(store::to_std(id)), "title") + "  ●열림");

    // Typing changes the title.
    type_at_start(note, QStringLiteral("새"));
    QCOMPARE(first.value(0)->note_id, id);
    QVERIFY(first.value(0)->title_line.startsWith(QStringLiteral("새")));
    check_rows(m);
    QCOMPARE(built(m), first);

    // A new colour reaches the row's background, its text and its glyph at the next redraw.
    const QString colour = note->color_name == QStringLiteral("보라") ? QStringLiteral("초록") : QStringLiteral("보라");
    note->apply_color(colour);
    m->refresh_list();
    QCOMPARE(first.value(0)->note_id, id);
    check_rows(m);
    QCOMPARE(first.value(0)->del_btn->palette().color(QPalette::Window), QColor(store::palette_lookup(colour).bg));
    check_in_place(first, m);

    // Hiding the window takes the marker away.
    note->hide_note();
    QVERIFY(!m->open_notes.contains(id));
    check_rows(m);
    QVERIFY(!first.value(0)->title_line.endsWith(QStringLiteral("●열림")));
    check_in_place(first, m);

    // Every sort order, every row as its record says.
    choose_sort(m, store::SORT_BY_TITLE);
    check_rows(m);
    check_in_place(first, m);
    for (int index = 1; index < first.size(); ++index)
        QVERIFY(store::compare_code_points(first.value(index - 1)->title_line, first.value(index)->title_line) <= 0);
    choose_sort(m, store::SORT_BY_COLOR);
    check_rows(m);
    check_in_place(first, m);
    choose_sort(m, store::SORT_BY_UPDATED);
    check_rows(m);
    QCOMPARE(first.value(0)->note_id, id);

    // A search by initial consonants keeps one family of titles, in rows that were already there.
    m->list_panel()->_focus_search();
    m->list_panel()->search_entry->setText(QStringLiteral("ㄴㅁ"));
    check_rows(m);
    check_in_place(first, m);
    for (NoteRow *row : built(m))
        QVERIFY2(row->title_line.contains(QStringLiteral("나무")), qPrintable(row->title_line));
    QCOMPARE(int(m->list_panel()->list_order().size()), 20);
    m->list_panel()->search_entry->setText(QStringLiteral("가을 1"));
    check_rows(m);
    QCOMPARE(test_support::row_titles(m),
             (QStringList{"가을 18", "가을 16", "가을 14", "가을 12", "가을 10"}));
    const QMap<int, NoteRow *> five = built(m);
    m->list_panel()->search_entry->clear();
    check_rows(m);
    QCOMPARE(int(m->list_panel()->list_order().size()), 40);
    check_in_place(five, m);
}

void TestListRowsInPlace::rows_that_scroll_in_show_their_notes_and_the_list_empties_and_fills_again()
{
    ManagerFixture f;
    ManagerWindow *m = f.manager;
    QVERIFY(QTest::qWaitForWindowExposed(m));
    test_support::show_notes(m, forty_notes());
    const QString last_id = QString::fromUtf8(m->list_panel()->list_order().id(39).data(),
                                              qsizetype(m->list_panel()->list_order().id(39).size()));

    // Scrolled halfway and to the end: the rows that came into reach show their notes.
    QScrollBar *bar = m->list_panel()->canvas->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    check_rows(m);
    bar->setValue(bar->maximum());
    check_rows(m);
    QVERIFY(m->list_panel()->canvas->row_widget(39));
    QCOMPARE(qobject_cast<NoteRow *>(m->list_panel()->canvas->row_widget(39))->title_line, QStringLiteral("가을 00"));

    // Opening the last note moves it out of view to the top; the rows at the end stay and show the notes that
    // moved down into them.
    const QMap<int, NoteRow *> at_end = built(m);
    m->open_note(last_id);
    StickyNote *note = m->open_notes.get(last_id);
    QVERIFY(note);
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(!m->list_panel()->canvas->row_widget(0));
    check_rows(m);
    QCOMPARE(built(m), at_end);
    QCOMPARE(qobject_cast<NoteRow *>(m->list_panel()->canvas->row_widget(39))->note_id, QStringLiteral("n01"));
    type_at_start(note, QStringLiteral("끝"));
    check_rows(m);
    QCOMPARE(built(m), at_end);

    // A search that finds nothing says so; the rows come back when it is cleared, and back at the top after it.
    m->list_panel()->_focus_search();
    m->list_panel()->search_entry->setText(QStringLiteral("없는 메모"));
    test_support::flush_deletions();
    QVERIFY(m->list_panel()->canvas->built_rows().empty());
    QVERIFY(m->list_panel()->list_frame->findChildren<NoteRow *>().isEmpty());
    auto *message = qobject_cast<QLabel *>(m->list_panel()->canvas->single());
    QVERIFY(message);
    QCOMPARE(message->text(), QStringLiteral("검색 결과가 없습니다."));
    m->list_panel()->search_entry->setText(QStringLiteral("없는 메모!"));
    QCOMPARE(m->list_panel()->canvas->single(), message);
    m->list_panel()->search_entry->clear();
    check_rows(m);
    bar->setValue(0);
    check_rows(m);
    QCOMPARE(qobject_cast<NoteRow *>(m->list_panel()->canvas->row_widget(0))->title_line, QStringLiteral("끝가을 00  ●열림"));
    note->hide_note();
    check_rows(m);
}

void TestListRowsInPlace::edits_between_redraws_leave_the_list_as_sorting_everything_would()
{
    // A redraw after typing moves only the edited notes' rows; whatever else changed since the last redraw (a
    // colour, a place, a note opened or trashed, a search) must still show as a full sort would show it.
    ManagerFixture f;
    ManagerWindow *m = f.manager;
    QVERIFY(QTest::qWaitForWindowExposed(m));
    test_support::show_notes(m, forty_notes());
    const auto expect_full_order = [m] {
        const store::ListOrder full =
            store::list_order(m->notes_data.json(), m->list_panel()->_current_search_query(),
                              m->list_panel()->sort_var);
        QCOMPARE(m->list_panel()->list_order().size(), full.size());
        for (std::size_t i = 0; i < full.size(); ++i)
            QVERIFY2(m->list_panel()->list_order().id(i) == full.id(i),
                     qPrintable(QStringLiteral("row %1 under %2 \"%3\": %4 where a full sort has %5")
                                    .arg(i)
                                    .arg(m->list_panel()->sort_var, m->list_panel()->_current_search_query(),
                                         QString::fromUtf8(std::string(m->list_panel()->list_order().id(i))),
                                         QString::fromUtf8(std::string(full.id(i))))));
    };
    const QStringList ids{"n05", "n10", "n21", "n30"};
    for (const QString &id : ids)
        m->open_note(id);
    for (const QString &sort : {store::SORT_BY_TITLE, store::SORT_BY_COLOR, store::SORT_BY_UPDATED}) {
        choose_sort(m, sort);
        for (const QString &query : {QString(), QStringLiteral("새"), QStringLiteral("ㄴㅁ")}) {
            m->list_panel()->_focus_search();
            m->list_panel()->search_entry->setText(query);
            expect_full_order();
            if (QTest::currentTestFailed())
                return;
            // A colour and a place change without a redraw of their own; the typing after them redraws.
            StickyNote *a = m->open_notes.get(ids[0]);
            StickyNote *b = m->open_notes.get(ids[1]);
            StickyNote *c = m->open_notes.get(ids[2]);
            a->apply_color(a->color_name == QStringLiteral("회색") ? QStringLiteral("노랑") : QStringLiteral("회색"));
            b->move(b->pos() + QPoint(3, 3));
            b->save();
            type_at_start(c, QStringLiteral("새"));
            expect_full_order();
            if (QTest::currentTestFailed())
                return;
            check_rows(m);
            // Typing that takes a note into the search, and one more key into the note already typed in.
            type_at_start(m->open_notes.get(ids[3]), QStringLiteral("가"));
            type_at_start(c, QStringLiteral("나"));
            expect_full_order();
            check_rows(m);
        }
    }
    // A note trashed and one restored change which notes there are.
    m->list_panel()->search_entry->clear();
    m->delete_note(ids[1]);
    expect_full_order();
    check_rows(m);
}

QTEST_MAIN(TestListRowsInPlace)
#include "test_list_rows_in_place.moc"
