/*
 * Runs sticky notes inside a real manager window and checks what they show against the record the
 * manager keeps for them. Most tests build a ManagerFixture, empty or from JSON text, take a note
 * from open_notes or make one with create_note, act on it, then compare its widgets with
 * notes_data under the same id. Saving, layout, focus and deletion may need the event loop, so
 * such results are polled with the QTRY macros. Expected positions rest on a default place of
 * 200,200 and an 800 x 600 screen.
 */
#include "harness.h"
#include "manager/manager_window.h"
#include "note/note_editor.h"
#include "note/sticky_note.h"
#include "store/data_file.h"
#include "widgets/flat_button.h"
#include "widgets/glyph_label.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QEnterEvent>
#include <QScrollBar>
#include <QTimer>
#include <QMenu>
#include <QRegularExpression>
#include <QMimeData>
#include <QTest>
#include <QTextCursor>
#include <QPushButton>

using test_support::ManagerFixture;

namespace {

// Returns the record by value, so a result taken before an action does not follow later changes.
// Call it again after each step whose effect on the record is to be checked.
store::Json record_of(ManagerWindow *manager, const QString &id)
{
    return manager->notes_data.at(store::to_std(id));
}

// Reads the WindowText role, which holds the glyph or caption colour of labels. QColor::name()
// gives lower-case "#rrggbb", so expected values have to be written in that form.
QString fg(QWidget *w)
{
    return w->palette().color(QPalette::WindowText).name();
}

// Reads the Window role. The editor's paper is in the Base role instead, so tests read that one
// directly for text_widget.
QString bg(QWidget *w)
{
    return w->palette().color(QPalette::Window).name();
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs them in the order declared
// here. A new test has to be declared in this section to be run at all; cleanup and the slot
// ending in _data are called by the framework around the tests, not as tests.
class TestStickyNote : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void a_new_note_has_the_defaults_and_a_pending_write();
    void a_stored_note_opens_clamped_with_its_record_stamped();
    void values_of_the_wrong_type_open_with_the_defaults();
    void font_sizes_beyond_any_use_open_at_the_default();
    void the_title_bar_reads_plus_menu_gap_close_pin();
    void areas_keep_their_heights_at_the_minimum_size();
    void toolbar_buttons_are_made_in_order_with_the_note_colours();
    void colours_follow_the_palette_and_unknown_names_paint_yellow();
    void a_note_opened_in_a_colour_looks_as_one_recoloured_to_it_data();
    void a_note_opened_in_a_colour_looks_as_one_recoloured_to_it();
    void the_footer_caption_measures_as_a_plain_label_would();
    void the_pin_glyph_agrees_with_the_pinned_state();
    void the_note_menu_offers_colours_sizes_and_delete();
    void size_presets_keep_the_top_left_corner();
    void the_base_font_size_changes_the_editor();
    void a_blank_note_takes_the_focus_and_one_with_text_does_not();
    void the_opening_text_is_not_in_the_undo_history();
    void plus_and_ctrl_n_make_new_notes_and_ctrl_shift_n_does_not();
    void ctrl_n_with_caps_lock_on_makes_no_note();
    void a_new_note_steps_aside_from_a_note_at_its_place_and_stores_where_it_is();
    void a_stored_empty_record_opens_at_the_default_place_where_a_note_stands();
    void the_insertion_cursor_has_the_text_colour_and_blinks();
    void the_scroll_bar_mirrors_the_editor_from_the_start();
    void a_menu_button_looks_where_the_pointer_is_when_its_menu_closes();
};

// Called by Qt Test after each test function and after each data row, when the local
// ManagerFixture has already been destroyed. Deletions still queued are carried out first, because
// a window waiting for its deferred deletion would be listed as a top-level widget and fail the
// check.
void TestStickyNote::cleanup()
{
    test_support::flush_deletions();
    QVERIFY2(QApplication::topLevelWidgets().isEmpty(), "a window outlived its test");
}

void TestStickyNote::a_new_note_has_the_defaults_and_a_pending_write()
{
    ManagerFixture f;
    // The write count is read before the note is made, so the checks below are relative and writes
    // from earlier tests do not count.
    const auto writes = store::save_data_calls();
    StickyNote *note = f.manager->create_note();
    // The id must be a random (version 4) UUID in lower case without braces: the third group
    // begins with 4, the fourth with 8, 9, a or b. \A and \z tie the match to the whole string, so
    // even a trailing newline would fail.
    QVERIFY(QRegularExpression("\\A[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\z")
                .match(note->note_id).hasMatch());
    QCOMPARE(note->color_name, QStringLiteral("노랑"));
    QCOMPARE(note->font_size, 13);
    QCOMPARE(note->always_on_top, false);
    QCOMPARE(note->title_text, QStringLiteral("새 메모"));
    QVERIFY(note->windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(note->geometry(), QRect(200, 200, 260, 260));
    QCOMPARE(f.manager->open_notes.get(note->note_id), note);
    const store::Json record = record_of(f.manager, note->note_id);
    std::vector<std::string> keys;
    // The keys are gathered in iteration order and compared as a sequence, so adding, dropping or
    // reordering a field of the record fails here.
    for (const auto &[key, value] : record.items())
        keys.push_back(key);
    QCOMPARE(keys, (std::vector<std::string>{"title", "text", "color", "font_size", "always_on_top", "geometry", "updated"}));
    // Geometry is stored as WIDTHxHEIGHT+X+Y, so the default size 260 x 260 at 200,200 reads
    // "260x260+200+200".
    QCOMPARE(test_support::field(record, "geometry"), QStringLiteral("260x260+200+200"));
    QVERIFY(note->save_pending());
    // Creation changes the record in memory only. No write has happened yet at this point; the
    // file is written once the event loop has run for a while, which the next line polls for.
    QCOMPARE(store::save_data_calls(), writes);
    QTRY_COMPARE(store::save_data_calls(), writes + 1);
    QVERIFY(f.dir.read().contains(note->note_id.toUtf8()));
}

// A stored x of 900 with a width of 300 would lie off the 800 pixel wide screen, so the note opens
// at 800 - 300 = 500. The y of 100 stays, since 100 + 200 fits into 600.
void TestStickyNote::a_stored_note_opens_clamped_with_its_record_stamped()
{
    // The clock has to be fixed before the fixture is built, because building it opens the stored
    // notes and stamps their records. It is given up right afterwards, so only that opening gets
    // the fixed time.
    store::set_clock([] { return QDateTime(QDate(2026, 5, 6), QTime(7, 8, 9)); });
    ManagerFixture f(R"({"notes": {"far": {"title": "멀리", "text": "멀리", "color": "초록", "font_size": 16,
                        "always_on_top": false, "geometry": "300x200+900+100", "updated": "2020-01-01T00:00:00",
                        "extra": 1}}})");
    store::set_clock(nullptr);
    StickyNote *note = f.manager->open_notes.get("far");
    QVERIFY(note);
    // Clamped onto the 800 x 600 screen, while the record keeps the stored placement until the next save.
    QCOMPARE(note->geometry(), QRect(500, 100, 300, 200));
    const store::Json record = record_of(f.manager, "far");
    QCOMPARE(test_support::field(record, "geometry"), QStringLiteral("300x200+900+100"));
    QCOMPARE(test_support::field(record, "updated"), QStringLiteral("2026-05-06T07:08:09"));
    // Opening replaces the stored record with one made of the known fields, so a key the note does
    // not use is gone from it.
    QVERIFY(!record.contains("extra"));
    QCOMPARE(note->text_widget->captured_text(), QStringLiteral("멀리"));
    QCOMPARE(note->font_size, 16);
    // Saving takes the place where the window really stands, so from here on the record holds the
    // clamped x of 500 instead of 900.
    note->save();
    QCOMPARE(test_support::field(record_of(f.manager, "far"), "geometry"), QStringLiteral("300x200+500+100"));
}

// Each bad value falls back on its own: the number for the title, the list for the text, the
// strings for the font size and the pin, and a geometry that does not parse. The text becomes
// empty rather than "x", as nothing is taken out of the list. However many values are wrong, one
// copy of the original file is kept.
void TestStickyNote::values_of_the_wrong_type_open_with_the_defaults()
{
    ManagerFixture f(R"({"notes": {"odd": {"title": 7, "text": ["x"], "color": "mauve", "font_size": "big",
                        "always_on_top": "yes", "geometry": "nowhere"}}})");
    StickyNote *note = f.manager->open_notes.get("odd");
    QVERIFY(note);
    QCOMPARE(note->title_text, QStringLiteral("새 메모"));
    QCOMPARE(note->text_content, QString());
    QCOMPARE(note->font_size, 13);
    QCOMPARE(note->always_on_top, false);
    QCOMPARE(note->geometry(), QRect(200, 200, 260, 260));
    // An unknown colour is painted yellow but kept as it is.
    QCOMPARE(note->color_name, QStringLiteral("mauve"));
    QCOMPARE(bg(note), QStringLiteral("#fff59d"));
    QCOMPARE(test_support::field(record_of(f.manager, "odd"), "color"), QStringLiteral("mauve"));
    // The original is kept before anything replaces it.
    QCOMPARE(f.dir.others().filter(QStringLiteral(".tolvik.json.invalid-")).size(), 1);
}

// 200 is the largest size accepted. 201 does not become 200 but goes to the default 13, and so
// does 2147483647, the largest 32-bit int.
void TestStickyNote::font_sizes_beyond_any_use_open_at_the_default()
{
    ManagerFixture f(R"({"notes": {"largest": {"text": "가", "font_size": 200}, "huge": {"text": "나", "font_size": 201},
                        "limit": {"text": "다", "font_size": 2147483647}}})");
    QCOMPARE(f.manager->open_notes.get("largest")->font_size, 200);
    QCOMPARE(f.manager->open_notes.get("huge")->font_size, 13);
    QCOMPARE(f.manager->open_notes.get("limit")->font_size, 13);
    // The replacement reaches the record too, so the unusable size is not carried on in memory.
    QCOMPARE(test_support::field(record_of(f.manager, "limit"), "font_size"), QStringLiteral("13"));
}

void TestStickyNote::the_title_bar_reads_plus_menu_gap_close_pin()
{
    ManagerFixture f;
    StickyNote *note = f.manager->create_note();
    // The buttons have their final positions only after the window has been shown and laid out, so
    // the coordinates below must not be read earlier.
    QVERIFY(QTest::qWaitForWindowExposed(note));
    QCOMPARE(note->btn_new->text(), QStringLiteral("＋"));
    QCOMPARE(note->btn_menu->text(), QStringLiteral("⋯"));
    QCOMPARE(note->btn_close->text(), QStringLiteral("✕"));
    QCOMPARE(note->btn_pin->text(), QStringLiteral("📌"));
    const int left[] = {note->btn_new->x(), note->btn_menu->x(), note->btn_close->x(), note->btn_pin->x()};
    QCOMPARE(left[0], 4);
    QVERIFY(left[0] < left[1] && left[1] < left[2] && left[2] < left[3]);
    // QRect::right() is the last column inside the button, so right() + 1 is the first one after
    // it. Requiring that to be less than the x of the close button demands at least one free pixel
    // between the two groups.
    QCOMPARE(note->btn_menu->geometry().right() + 1 < left[2], true);
    // The last column of the bar is width() - 1; the pin button ends 2 pixels before it.
    QCOMPARE(note->btn_pin->geometry().right(), note->title_bar->width() - 1 - 2);
    // A braced list in a range-for needs one element type, hence the casts to the common base
    // QLabel.
    for (QLabel *glyph : {static_cast<QLabel *>(note->btn_new), static_cast<QLabel *>(note->btn_menu),
                          static_cast<QLabel *>(note->btn_close), static_cast<QLabel *>(note->btn_pin)}) {
        QCOMPARE(glyph->cursor().shape(), Qt::PointingHandCursor);
        QVERIFY(!glyph->accessibleName().isEmpty());
    }
    QCOMPARE(note->title_bar->cursor().shape(), Qt::SizeAllCursor);
}

// Of 140 pixels the title bar takes 28 and the footer 16, which leaves 96 for the toolbar and the
// text. The footer covers rows 124 to 139, and since QRect::bottom() is the last row inside, the
// expected value is 139 and not 140.
void TestStickyNote::areas_keep_their_heights_at_the_minimum_size()
{
    ManagerFixture f;
    StickyNote *note = f.manager->create_note();
    note->set_size(160, 140);
    QVERIFY(QTest::qWaitForWindowExposed(note));
    QTRY_COMPARE(note->height(), 140);
    QCOMPARE(note->title_bar->height(), 28);
    QCOMPARE(note->footer->height(), 16);
    QCOMPARE(note->footer->geometry().bottom(), 139);
    QCOMPARE(note->toolbar->geometry().top(), 28);
    // The body takes what is left between toolbar and footer.
    QCOMPARE(note->text_widget->geometry().top(), note->toolbar->geometry().bottom() + 1);
    QCOMPARE(note->text_widget->geometry().bottom() + 1, note->footer->geometry().top());
    QVERIFY(note->text_widget->height() > 0);
}

void TestStickyNote::toolbar_buttons_are_made_in_order_with_the_note_colours()
{
    ManagerFixture f;
    StickyNote *note = f.manager->create_note();
    QStringList texts;
    for (QAbstractButton *button : note->_toolbar_buttons)
        texts << button->text();
    // The order matters beyond looks: tests reach the size button as _toolbar_buttons[1].
    QCOMPARE(texts, (QStringList{"B", "크기 ▾", "🎨", "≡", "🖼"}));
    for (QAbstractButton *button : note->_toolbar_buttons)
        QCOMPARE(flat_button::background(button), QStringLiteral("#ffff52"));
    // The list holds QAbstractButton pointers, which have no menu(), so the button has to be cast
    // before its menu can be looked at.
    auto *size = qobject_cast<QPushButton *>(note->_toolbar_buttons[1]);
    QVERIFY(size);
    // The size menu is made by the first press, which opens it; the next press opens the same one.
    QVERIFY(!size->menu());
    QList<QMenu *> opened;
    QStringList sizes;
    // Starts as true so that the final check fails if no menu was ever seen.
    bool tear_off = true;
    // Runs while the menu is open. The pointer is noted even when it is null, so a press that
    // opened nothing still counts in opened and is caught by the checks after the loop. The menu
    // has to be closed here, since the click that opened it is waiting for that.
    const auto look_and_close = [&] {
        QMenu *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        opened << menu;
        if (!menu)
            return;
        sizes.clear();
        for (QAction *action : menu->actions())
            sizes << action->text();
        tear_off = menu->isTearOffEnabled();
        menu->close();
    };
    // click() comes back only when the menu has closed, so the timer that looks at it must be
    // started first. It fires from the event loop the open menu runs.
    for (int press = 0; press < 2; ++press) {
        QTimer::singleShot(0, size, look_and_close);
        size->click();
    }
    QCOMPARE(opened.size(), 2);
    QVERIFY(opened[0] && opened[0] == size->menu());
    QCOMPARE(opened[1], opened[0]);
    // This list goes up to 28, while the font sizes in the note's own menu end at 24.
    QCOMPARE(sizes, (QStringList{"11", "13", "16", "20", "24", "28"}));
    QVERIFY(!tear_off);
}

void TestStickyNote::colours_follow_the_palette_and_unknown_names_paint_yellow()
{
    ManagerFixture f;
    StickyNote *note = f.manager->create_note();
    note->apply_color("파랑");
    QCOMPARE(bg(note), QStringLiteral("#b3e5fc"));
    QCOMPARE(bg(note->title_bar), QStringLiteral("#81d4fa"));
    QCOMPARE(bg(note->toolbar), QStringLiteral("#81d4fa"));
    QCOMPARE(bg(note->footer), QStringLiteral("#81d4fa"));
    QCOMPARE(fg(note->btn_new), QStringLiteral("#1f3a4d"));
    QCOMPARE(fg(note->credit_label), QStringLiteral("#1f3a4d"));
    QCOMPARE(note->text_widget->palette().color(QPalette::Base).name(), QStringLiteral("#b3e5fc"));
    QCOMPARE(note->text_widget->palette().color(QPalette::Text).name(), QStringLiteral("#1f3a4d"));
    // The fills around the bar colour #81d4fa differ in brightness: plain buttons are lighter (red
    // 0x96 against 0x81), hovered buttons darker (0x6f), and the frame at the edge darker still
    // (0x67).
    QCOMPARE(note->_btn_bg, QStringLiteral("#96f6ff"));
    QCOMPARE(note->_btn_hover, QStringLiteral("#6fb6d7"));
    for (QAbstractButton *button : note->_toolbar_buttons)
        QCOMPARE(flat_button::background(button), QStringLiteral("#96f6ff"));
    QCOMPARE(bg(note->edge_frame), QStringLiteral("#67aac8"));
    // The record holds the palette's name for the colour, not its hex value.
    QCOMPARE(test_support::field(record_of(f.manager, note->note_id), "color"), QStringLiteral("파랑"));
}

// Qt Test pairs this slot with the test of the same name without _data, so both have to be renamed
// together. Each palette entry gives a row, and a last row has a name outside the palette, so the
// fallback colour is compared along both ways too.
void TestStickyNote::a_note_opened_in_a_colour_looks_as_one_recoloured_to_it_data()
{
    QTest::addColumn<QString>("colour");
    for (const auto &entry : store::COLORS)
        QTest::newRow(qPrintable(QStringLiteral("opened in ") + entry.name)) << entry.name;
    QTest::newRow("opened in a colour no palette knows") << QStringLiteral("청록");
}

void TestStickyNote::a_note_opened_in_a_colour_looks_as_one_recoloured_to_it()
{
    QFETCH(QString, colour);
    // The window takes its colours part by part as it is built; a later colour change repaints it whole. Both
    // must leave every widget with the same colours.
    const QByteArray data = R"({"notes": {"o": {"text": "x", "color": ")" + colour.toUtf8()
        + R"("}, "r": {"text": "y", "color": "노랑"}}})";
    ManagerFixture f(data);
    StickyNote *opened = f.manager->open_notes.get(QStringLiteral("o"));
    StickyNote *recoloured = f.manager->open_notes.get(QStringLiteral("r"));
    recoloured->apply_color(colour);
    // Describes the window and all its descendants, one line each, in the order findChildren gives
    // them. Two notes compare equal only if they have the same widgets in the same order.
    // autoFillBackground is part of the line because two widgets with equal palettes still look
    // different if just one of them fills its background.
    const auto look = [](StickyNote *note) {
        QStringList colours;
        QList<QWidget *> widgets = note->findChildren<QWidget *>();
        widgets.prepend(note);
        for (QWidget *w : widgets) {
            const QPalette p = w->palette();
            QStringList parts{w->metaObject()->className(), p.color(QPalette::Window).name(),
                              p.color(QPalette::WindowText).name(), p.color(QPalette::Base).name(),
                              p.color(QPalette::Text).name(), w->autoFillBackground() ? "filled" : "clear"};
            if (auto *button = qobject_cast<QAbstractButton *>(w))
                parts << flat_button::background(button);
            colours << parts.join(u' ');
        }
        return colours;
    };
    QCOMPARE(look(opened), look(recoloured));
}

void TestStickyNote::the_footer_caption_measures_as_a_plain_label_would()
{
    ManagerFixture f;
    StickyNote *first = f.manager->create_note();
    StickyNote *second = f.manager->create_note();
    // An ordinary QLabel with the same text and font serves as the measure, so no pixel sizes that
    // depend on the installed fonts are written into the test.
    QLabel plain(first->credit_label->text());
    plain.setFont(first->credit_label->font());
    QCOMPARE(first->credit_label->sizeHint(), plain.sizeHint());
    QCOMPARE(second->credit_label->minimumSizeHint(), plain.minimumSizeHint());
    // A caption in another font is measured in that font.
    second->credit_label->setFont(QFont(second->credit_label->font().family(), 20));
    plain.setFont(second->credit_label->font());
    QCOMPARE(second->credit_label->sizeHint(), plain.sizeHint());
}

// A pinned note shows its pin in #c0392b whatever the note's colour is; an unpinned one shows it
// in the note's text colour, #2e1f4d for 보라. Glyph, window flag and record have to change together
// on each toggle.
void TestStickyNote::the_pin_glyph_agrees_with_the_pinned_state()
{
    ManagerFixture f(R"({"notes": {"p": {"title": "고정", "text": "고정", "always_on_top": true}}})");
    StickyNote *note = f.manager->open_notes.get("p");
    QVERIFY(note->windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(fg(note->btn_pin), QStringLiteral("#c0392b"));
    note->apply_color("보라");
    // Recolouring repaints the glyphs, so the pin's own colour must survive it.
    QCOMPARE(fg(note->btn_pin), QStringLiteral("#c0392b"));
    note->toggle_pin();
    QCOMPARE(note->always_on_top, false);
    QVERIFY(!(note->windowFlags() & Qt::WindowStaysOnTopHint));
    // The flag is checked on the QWindow as well, since that is the object the platform window
    // belongs to. The widget's flags alone would not show that the change got through to it.
    QVERIFY(!(note->windowHandle()->flags() & Qt::WindowStaysOnTopHint));
    QCOMPARE(fg(note->btn_pin), QStringLiteral("#2e1f4d"));
    QCOMPARE(test_support::field(record_of(f.manager, "p"), "always_on_top"), QStringLiteral("false"));
    note->toggle_pin();
    QVERIFY(note->windowHandle()->flags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(test_support::field(record_of(f.manager, "p"), "always_on_top"), QStringLiteral("true"));
}

void TestStickyNote::the_note_menu_offers_colours_sizes_and_delete()
{
    ManagerFixture f;
    StickyNote *note = f.manager->create_note();
    note->show_color_menu(note->mapToGlobal(QPoint(10, 10)));
    QMenu *menu = nullptr;
    // The menu may appear only after the event loop has run, so it is polled for. Only direct
    // children of the note are searched, which keeps menus nested deeper, such as those of the
    // toolbar buttons or submenus, out of the result.
    QTRY_VERIFY((menu = note->findChild<QMenu *>(QString(), Qt::FindDirectChildrenOnly)) && menu->isVisible());
    QStringList entries;
    for (QAction *action : menu->actions())
        entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
    // The separator counts as an action, so the indexes used below are 0 to 6 for the colours, 7
    // for the separator, 8 and 9 for the two submenus and 10 for deletion. A new entry shifts
    // them.
    QCOMPARE(entries, (QStringList{"노랑", "주황", "분홍", "보라", "초록", "파랑", "회색", "-", "글자 크기", "메모 크기", "삭제"}));
    QStringList fonts;
    for (QAction *action : menu->actions()[8]->menu()->actions())
        fonts << action->text();
    QCOMPARE(fonts, (QStringList{"글자 크기 11", "글자 크기 13", "글자 크기 16", "글자 크기 20", "글자 크기 24"}));
    QStringList sizes;
    for (QAction *action : menu->actions()[9]->menu()->actions())
        sizes << action->text();
    QCOMPARE(sizes, (QStringList{"작게 (180×140)", "보통 (260×260)", "크게 (360×360)"}));
    menu->actions()[4]->trigger();
    QCOMPARE(note->color_name, QStringLiteral("초록"));
    // Triggering an action from code does not close the menu as a click would, so it is closed by
    // hand.
    menu->close();
}

// Only width and height change, from 300 x 200 to the preset; x and y stay 50 and 60. The record
// follows at once, without a separate call to save().
void TestStickyNote::size_presets_keep_the_top_left_corner()
{
    ManagerFixture f(R"({"notes": {"s": {"text": "x", "geometry": "300x200+50+60"}}})");
    StickyNote *note = f.manager->open_notes.get("s");
    note->set_size(260, 260);
    QCOMPARE(note->geometry(), QRect(50, 60, 260, 260));
    QCOMPARE(test_support::field(record_of(f.manager, "s"), "geometry"), QStringLiteral("260x260+50+60"));
    note->set_size(180, 140);
    QCOMPARE(note->geometry(), QRect(50, 60, 180, 140));
}

void TestStickyNote::the_base_font_size_changes_the_editor()
{
    ManagerFixture f;
    StickyNote *note = f.manager->create_note();
    // The base size is the document's default font, which applies to text that has no size of its
    // own.
    QCOMPARE(note->text_widget->document()->defaultFont().pointSize(), 13);
    note->set_font_size(20);
    QCOMPARE(note->text_widget->document()->defaultFont().pointSize(), 20);
    // Changing the size must leave the font family as it was.
    QCOMPARE(note->text_widget->document()->defaultFont().family(), QStringLiteral("맑은 고딕"));
    QCOMPARE(test_support::field(record_of(f.manager, note->note_id), "font_size"), QStringLiteral("20"));
}

// Text made only of spaces and line breaks counts as blank, so "  \n " gets the focus just as an
// empty text would.
void TestStickyNote::a_blank_note_takes_the_focus_and_one_with_text_does_not()
{
    ManagerFixture f(R"({"notes": {"blank": {"text": "  \n "}, "full": {"text": "내용"}}})");
    StickyNote *blank = f.manager->open_notes.get("blank");
    StickyNote *full = f.manager->open_notes.get("full");
    QTRY_VERIFY(blank->text_widget->hasFocus());
    QVERIFY(!full->text_widget->hasFocus());
}

void TestStickyNote::the_opening_text_is_not_in_the_undo_history()
{
    ManagerFixture f(R"({"notes": {"u": {"text": "처음 글"}}})");
    StickyNote *note = f.manager->open_notes.get("u");
    QVERIFY(!note->text_widget->document()->isUndoAvailable());
    // An undo right after opening must do nothing. If loading the text were an undoable step, this
    // would empty the note.
    note->text_widget->undo();
    QCOMPARE(note->text_widget->captured_text(), QStringLiteral("처음 글"));
}

void TestStickyNote::plus_and_ctrl_n_make_new_notes_and_ctrl_shift_n_does_not()
{
    ManagerFixture f(R"({"notes": {"a": {"text": "내용"}}})");
    StickyNote *note = f.manager->open_notes.get("a");
    note->activateWindow();
    note->text_widget->setFocus();
    QVERIFY(QTest::qWaitForWindowActive(note));
    QCOMPARE(f.manager->open_notes.size(), std::size_t(1));
    // The signal is emitted directly in place of a mouse press and carries a global position. The
    // new note is in open_notes as soon as the emit returns, so no polling is needed.
    emit note->btn_new->pressed(note->btn_new->mapToGlobal(QPoint(2, 2)));
    QCOMPARE(f.manager->open_notes.size(), std::size_t(2));
    // The note just made is blank and takes the focus for itself, so the first one has to be
    // activated again before keys are sent to it.
    note->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(note));
    QTest::keyClick(note->text_widget, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(f.manager->open_notes.size(), std::size_t(2));
    QTest::keyClick(note->text_widget, Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(f.manager->open_notes.size(), std::size_t(3));
    // The shortcuts must not leave a letter in the text either.
    QCOMPARE(note->text_widget->captured_text(), QStringLiteral("내용"));
    QCOMPARE(f.manager->notes_data.size(), std::size_t(3));
}

// The shortcut depends on the text a key event carries and not just on its key code: with Ctrl
// held, "N" makes no note and "n" does. sendKeyEvent is used because it lets the test give that
// text, whereas keyClick derives it from the key.
void TestStickyNote::ctrl_n_with_caps_lock_on_makes_no_note()
{
    ManagerFixture f(R"({"notes": {"a": {"text": "내용"}}})");
    StickyNote *note = f.manager->open_notes.get("a");
    note->activateWindow();
    note->text_widget->setFocus();
    QVERIFY(QTest::qWaitForWindowActive(note));
    // Caps Lock on: the same key and modifier, but the letter comes out as "N".
    QTest::sendKeyEvent(QTest::Click, note->text_widget, Qt::Key_N, QStringLiteral("N"), Qt::ControlModifier);
    QCOMPARE(f.manager->open_notes.size(), std::size_t(1));
    QCOMPARE(f.manager->notes_data.size(), std::size_t(1));
    // The same holds for Ctrl+F: with a capital "F" the focus stays in the editor and does not go
    // to the manager's search field.
    QTest::sendKeyEvent(QTest::Click, note->text_widget, Qt::Key_F, QStringLiteral("F"), Qt::ControlModifier);
    QVERIFY(!f.manager->list_panel()->search_entry->hasFocus());
    QVERIFY(note->text_widget->hasFocus());
    // Caps Lock off again: the shortcut is there.
    QTest::sendKeyEvent(QTest::Click, note->text_widget, Qt::Key_N, QStringLiteral("n"), Qt::ControlModifier);
    QCOMPARE(f.manager->open_notes.size(), std::size_t(2));
}

// Each step moves the note by 24 pixels in both directions: 200,200 is taken by "b", 224,224 by
// "c", so 248,248 is used. Only the top left corner counts. "b" blocks the place although its size
// differs, and "a" blocks nothing although its area covers 200,200.
void TestStickyNote::a_new_note_steps_aside_from_a_note_at_its_place_and_stores_where_it_is()
{
    // "b" stands exactly at the default place, "c" at the first step; "a" is elsewhere.
    ManagerFixture f(R"({"notes": {"a": {"text": "가", "geometry": "260x260+100+100"},
                                   "b": {"text": "나", "geometry": "300x200+200+200"},
                                   "c": {"text": "다", "geometry": "260x260+224+224"}}})");
    StickyNote *note = f.manager->create_note();
    QCOMPARE(note->geometry(), QRect(248, 248, 260, 260));
    // This is a reference into the manager's data, so it is read before another note is created
    // and not used after that.
    const auto &record = f.manager->notes_data.at(note->note_id.toStdString());
    QCOMPARE(test_support::field(record, "geometry"), QStringLiteral("260x260+248+248"));
    // Once "b" is hidden the default place is free again.
    f.manager->open_notes.get("b")->hide_note();
    // Lets the deletion of the hidden note finish, so that it is gone before the next place is
    // chosen.
    test_support::flush_deletions();
    StickyNote *next = f.manager->create_note();
    QCOMPARE(next->geometry(), QRect(200, 200, 260, 260));
}

// Stepping aside belongs to create_note alone. A record from the file opens where it says, or at
// the default place if it says nothing, even on top of another note.
void TestStickyNote::a_stored_empty_record_opens_at_the_default_place_where_a_note_stands()
{
    // "a" opens first, at the default place; "n2" has no keys at all and is no note the user makes now.
    ManagerFixture f(R"({"notes": {"a": {"text": "가", "geometry": "260x260+200+200"}, "n2": {}}})");
    StickyNote *empty = f.manager->open_notes.get("n2");
    QVERIFY(empty);
    QCOMPARE(empty->geometry(), QRect(200, 200, 260, 260));
    // Opening fills the empty record, so the default place is now stored for "n2" as well.
    QCOMPARE(test_support::field(record_of(f.manager, "n2"), "geometry"), QStringLiteral("260x260+200+200"));
    // A note made now still steps aside from both.
    QCOMPARE(f.manager->create_note()->geometry(), QRect(224, 224, 260, 260));
}

void TestStickyNote::the_insertion_cursor_has_the_text_colour_and_blinks()
{
    ManagerFixture f(R"({"notes": {"n": {"text": "가나", "color": "노랑"}}})");
    StickyNote *note = f.manager->open_notes.get("n");
    NoteEditor *editor = note->text_widget;
    note->activateWindow();
    editor->setFocus();
    QVERIFY(QTest::qWaitForWindowActive(note));
    // At the end of the text no letter lies in the cursor's column, so pixels found there come
    // from the cursor.
    editor->moveCursor(QTextCursor::End);
    // The pixels of the cursor's column over the line's height that are not the note's background.
    const auto caret_at = [editor](const QTextCursor &at) {
        const QRect line = editor->cursorRect(at);
        // grab() has the viewport paint itself anew, so the image shows the blink state of this
        // moment and other windows in front do not matter.
        const QImage image = editor->viewport()->grab().toImage();
        const QColor background = editor->palette().color(QPalette::Base);
        QList<QColor> drawn;
        for (int y = line.top(); y <= line.bottom(); ++y) {
            if (image.pixelColor(line.x(), y) != background)
                drawn.append(image.pixelColor(line.x(), y));
        }
        return drawn;
    };
    const auto caret = [&] { return caret_at(editor->textCursor()); };
    for (const char *colour : {"노랑", "파랑"}) {
        note->apply_color(QString::fromUtf8(colour));
        const QColor text = QColor(store::palette_lookup(QString::fromUtf8(colour)).text);
        editor->setFocus();
        QList<QColor> shown;
        // The list is assigned inside the polled condition so that the pixels checked next are the
        // ones that passed. Grabbing again could fall into the dark half of the blink and give an
        // empty list.
        QTRY_VERIFY((shown = caret()).size() >= 10);
        for (const QColor &pixel : std::as_const(shown))
            QCOMPARE(pixel.name(), text.name());
        // It blinks: gone, then back.
        QTRY_VERIFY(caret().isEmpty());
        QTRY_VERIFY(caret().size() >= 10);
    }
    // Without the focus there is none, but where dragged text would go is shown in the same colour.
    editor->clearFocus();
    QVERIFY(caret().isEmpty());
    // The drag events keep only a pointer to this object, so it has to live until the last of them
    // has been sent.
    QMimeData dragged;
    dragged.setText(QStringLiteral("다"));
    QTextCursor between(editor->document());
    // Position 1 lies between the two letters of "가나", away from the editor's own cursor at the
    // end, so the drop mark cannot be mistaken for it.
    between.setPosition(1);
    const QPoint over = editor->cursorRect(between).center();
    // A drag has to enter the viewport before it can move there, and real drags arrive in this
    // order too.
    QDragEnterEvent enter(over, Qt::CopyAction, &dragged, Qt::LeftButton, {});
    QApplication::sendEvent(editor->viewport(), &enter);
    QDragMoveEvent move(over, Qt::CopyAction, &dragged, Qt::LeftButton, {});
    QApplication::sendEvent(editor->viewport(), &move);
    QVERIFY(move.isAccepted());
    QList<QColor> shown;
    QTRY_VERIFY((shown = caret_at(between)).size() >= 10);
    // The loop above ended with 파랑, so that is the text colour the drop mark must have.
    for (const QColor &pixel : std::as_const(shown))
        QCOMPARE(pixel.name(), QColor(store::palette_lookup(QStringLiteral("파랑")).text).name());
    QDragLeaveEvent leave;
    QApplication::sendEvent(editor->viewport(), &leave);
    QTRY_VERIFY(caret_at(between).isEmpty());
}

void TestStickyNote::the_scroll_bar_mirrors_the_editor_from_the_start()
{
    ManagerFixture f(test_support::one_note(QStringLiteral("짧은 글")));
    StickyNote *note = f.manager->open_notes.get("n");
    // Looked up by object name, since the editor has a vertical scroll bar of its own that a
    // search by type alone could return.
    auto *bar = note->findChild<QScrollBar *>(QStringLiteral("note_scrollbar"));
    QVERIFY(bar);
    QScrollBar *inner = note->text_widget->verticalScrollBar();
    // Compares range, steps and value in one go. The lambda reads both bars when it is called, so
    // it can be used again after every change.
    const auto same = [&] {
        return bar->minimum() == inner->minimum() && bar->maximum() == inner->maximum()
               && bar->pageStep() == inner->pageStep() && bar->singleStep() == inner->singleStep()
               && bar->value() == inner->value();
    };
    // Text that fits has no range to scroll, before and after the window is laid out.
    QCOMPARE(bar->maximum(), 0);
    QVERIFY(same());
    QVERIFY(QTest::qWaitForWindowExposed(note));
    QCOMPARE(bar->maximum(), 0);
    QVERIFY(same());
    // A click near the lower end would page down if there were a range; with none the value has to
    // stay 0.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() - 3));
    QCOMPARE(bar->value(), 0);

    QString lines;
    // Sixty lines are far more than a note 260 pixels high can show, so a range must appear.
    for (int i = 0; i < 60; ++i)
        lines += QStringLiteral("줄 %1\n").arg(i);
    note->text_widget->setPlainText(lines);
    QTRY_VERIFY(bar->maximum() > 0);
    QVERIFY(same());
    // The bar moves the text, and the text moves the bar.
    bar->setValue(bar->maximum() / 2);
    QCOMPARE(inner->value(), bar->maximum() / 2);
    note->text_widget->moveCursor(QTextCursor::End);
    QTRY_COMPARE(bar->value(), inner->maximum());
    QVERIFY(same());
    // A taller window has a longer page and a shorter range.
    const int page = bar->pageStep();
    // The new height reaches the editor through the layout, so the longer page is polled for
    // before the two bars are compared.
    note->set_size(260, 400);
    QTRY_VERIFY(bar->pageStep() > page);
    QVERIFY(same());
    note->text_widget->setPlainText(QStringLiteral("다시 짧은 글"));
    QTRY_COMPARE(bar->maximum(), 0);
    QVERIFY(same());
}

void TestStickyNote::a_menu_button_looks_where_the_pointer_is_when_its_menu_closes()
{
    ManagerFixture f;
    StickyNote *note = f.manager->create_note();
    QVERIFY(QTest::qWaitForWindowExposed(note));
    auto *size = qobject_cast<flat_button::FlatButton *>(note->_toolbar_buttons[1]);
    QVERIFY(size);
    // The first round ends with the pointer outside the button, the second with it over the
    // button. The point 130,200 lies in the text area of a 260 x 260 note, well below the toolbar.
    for (const bool over : {false, true}) {
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), size->mapToGlobal(QPointF(2, 2)));
        QApplication::sendEvent(size, &enter);
        QCOMPARE(size->background(), note->_btn_hover);
        // The pointer goes into the menu and the menu closes; the button sees no leave on the way.
        QCursor::setPos(over ? size->mapToGlobal(size->rect().center()) : note->mapToGlobal(QPoint(130, 200)));
        // The first press makes the menu and opens it; the second opens it again.
        QTimer::singleShot(100, size, [size] { size->menu()->close(); });
        // Returns only after the timer has closed the menu. In the first round the menu does not
        // exist yet when the timer is set, which is why the timer's lambda asks for size->menu()
        // only when it fires.
        size->click();
        QTRY_COMPARE(size->background(), over ? note->_btn_hover : note->_btn_bg);
        // The colour is checked once more after a short wait, so a value that is merely passed
        // through on the way to another one does not count.
        QTest::qWait(20);
        QCOMPARE(size->background(), over ? note->_btn_hover : note->_btn_bg);
    }
}

// Supplies main() with a QApplication, which the widgets need. The .moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestStickyNote)
#include "test_sticky_note.moc"
