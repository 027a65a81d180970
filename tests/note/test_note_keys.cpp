/*
 * Checks the keyboard shortcuts of an open note: bold, the note menu, hiding, and Escape. Each
 * test opens a manager with one note, gives that note's editor the focus, sends key events to it
 * and then looks at the note, the manager's data and the recorded dialogs. Key presses need an
 * active window, so the tests go through focused_note() first and stop if it returns nullptr.
 */
#include "harness.h"
#include "manager/manager_window.h"
#include "note/note_editor.h"
#include "note/sticky_note.h"
#include "note/text_styles.h"
#include "store/data_file.h"
#include "widgets/dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>

using test_support::ManagerFixture;

namespace {

bool bold_at(StickyNote *note, int position)
{
    QTextDocument *doc = note->text_widget->document();
    // The character format may leave the weight unset; resolving it against the document's default
    // font gives the weight that is really shown.
    return text_styles::format_at(doc, position).font().resolve(doc->defaultFont()).bold();
}

// The note "n", active with its editor focused.
StickyNote *focused_note(ManagerFixture &f)
{
    StickyNote *note = f.manager->open_notes.get(QStringLiteral("n"));
    note->activateWindow();
    // Activation is up to the window system and takes time. On a timeout the caller gets nullptr
    // and fails there, not later on a lost key press.
    if (!QTest::qWaitForWindowActive(note))
        return nullptr;
    note->text_widget->setFocus();
    return note;
}

QMenu *open_popup()
{
    // Gives nullptr both when no popup is open and when the popup is not a menu, so it can be
    // polled with QTRY_VERIFY.
    return qobject_cast<QMenu *>(QApplication::activePopupWidget());
}

} // namespace

class TestNoteKeys : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void ctrl_b_toggles_bold_as_the_button_does();
    void the_menu_key_and_shift_f10_open_the_note_menu_data();
    void the_menu_key_and_shift_f10_open_the_note_menu();
    void ctrl_w_hides_the_note_without_asking();
    void escape_in_the_editor_changes_nothing();
};

void TestNoteKeys::init()
{
    // Runs before each test and each data row, so the list of shown dialogs starts empty.
    dialogs::testing::enable();
    dialogs::testing::reset();
}

void TestNoteKeys::cleanup()
{
    test_support::flush_deletions();
    QVERIFY2(QApplication::topLevelWidgets().isEmpty(), "a window outlived its test");
}

void TestNoteKeys::ctrl_b_toggles_bold_as_the_button_does()
{
    ManagerFixture f(test_support::one_note(QStringLiteral("alpha beta")));
    StickyNote *note = focused_note(f);
    QVERIFY(note);
    // Selects "alpha", positions 0 to 5. Position 2 lies inside it and position 7 inside "beta",
    // which must stay as it was.
    test_support::select(note, 0, 5);
    QTest::keyClick(note->text_widget, Qt::Key_B, Qt::ControlModifier);
    QVERIFY(bold_at(note, 2));
    QVERIFY(!bold_at(note, 7));
    // A change of format alone, with the text untouched, must also schedule a save.
    QVERIFY(note->save_pending());
    // The "B" button undoes it, and Ctrl+B does again what the button does.
    note->_toolbar_buttons[0]->click();
    // The selection has to survive the click, as the next Ctrl+B acts on it without selecting
    // again.
    QVERIFY(!bold_at(note, 2));
    QTest::keyClick(note->text_widget, Qt::Key_B, Qt::ControlModifier);
    QVERIFY(bold_at(note, 2));
    // No letter was typed.
    QCOMPARE(note->text_widget->captured_text(), QStringLiteral("alpha beta"));
}

void TestNoteKeys::the_menu_key_and_shift_f10_open_the_note_menu_data()
{
    // Key and modifiers travel as plain integers and are cast back in the test. A key of -1 marks
    // the row that sends a context-menu event instead of a key press.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("the menu key") << int(Qt::Key_Menu) << int(Qt::NoModifier);
    QTest::newRow("shift and F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier);
    // What the X11 platform sends for the menu key.
    QTest::newRow("a context-menu request from the keyboard") << -1 << 0;
}

void TestNoteKeys::the_menu_key_and_shift_f10_open_the_note_menu()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    ManagerFixture f(test_support::one_note(QStringLiteral("alpha")));
    StickyNote *note = focused_note(f);
    QVERIFY(note);
    if (key < 0) {
        // The event goes to the viewport, the child widget that receives such events in a Qt
        // scroll area, and carries the same point in local and in global coordinates.
        QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(5, 5), note->text_widget->viewport()->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(note->text_widget->viewport(), &request);
    } else {
        QTest::keyClick(note->text_widget, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    }
    QTRY_VERIFY(open_popup());
    QMenu *menu = open_popup();
    QStringList entries;
    for (QAction *action : menu->actions())
        entries << action->text();
    QCOMPARE(entries.first(), QStringLiteral("노랑"));
    QCOMPARE(entries.last(), QStringLiteral("삭제"));
    // Next to the caret, inside the note.
    QVERIFY(note->geometry().adjusted(-2, -2, 2, 2).contains(menu->pos()));
    // The menu's own keys choose an entry: Down to "주황", then Enter.
    QTest::keyClick(menu, Qt::Key_Down);
    // Nothing is highlighted when the menu opens: the first Down reaches "노랑", the second "주황".
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    QTRY_COMPARE(note->color_name, QStringLiteral("주황"));
    // Enter went to the menu, so the editor gained no line break.
    QCOMPARE(note->text_widget->captured_text(), QStringLiteral("alpha"));
}

void TestNoteKeys::ctrl_w_hides_the_note_without_asking()
{
    ManagerFixture f(test_support::one_note(QStringLiteral("keep me")));
    StickyNote *note = focused_note(f);
    QVERIFY(note);
    // The counter is read after the setup, so the difference below covers the key press alone.
    const auto writes = store::save_data_calls();
    QTest::keyClick(note->text_widget, Qt::Key_W, Qt::ControlModifier);
    QVERIFY(dialogs::testing::shown().isEmpty());
    // Hiding is not deleting: the note leaves open_notes but keeps its entry in notes_data, and
    // nothing goes to the trash. This is saved with exactly one write.
    QVERIFY(!f.manager->open_notes.contains(QStringLiteral("n")));
    QVERIFY(f.manager->notes_data.contains("n"));
    QVERIFY(f.manager->trash_data.empty());
    QCOMPARE(store::save_data_calls(), writes + 1);
    test_support::flush_deletions();
    // The manager's own window is still alive here, so the check looks for StickyNote windows
    // instead of expecting an empty list.
    for (QWidget *w : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<StickyNote *>(w));
}

void TestNoteKeys::escape_in_the_editor_changes_nothing()
{
    ManagerFixture f(test_support::one_note(QStringLiteral("stay")));
    StickyNote *note = focused_note(f);
    QVERIFY(note);
    // A selection is made first because Escape could also drop it without touching the text.
    test_support::select(note, 0, 2);
    QTest::keyClick(note->text_widget, Qt::Key_Escape);
    test_support::flush_deletions();
    // Comparing the pointer shows that this is still the same window, not one closed and opened
    // again.
    QVERIFY(f.manager->open_notes.get(QStringLiteral("n")) == note);
    QVERIFY(note->isVisible());
    QVERIFY(dialogs::testing::shown().isEmpty());
    QCOMPARE(note->text_widget->captured_text(), QStringLiteral("stay"));
    QCOMPARE(note->text_widget->textCursor().selectedText(), QStringLiteral("st"));
    QVERIFY(note->text_widget->hasFocus());
}

QTEST_MAIN(TestNoteKeys)
#include "test_note_keys.moc"
