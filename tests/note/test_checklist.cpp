#include "harness.h"
#include "manager/manager_window.h"
#include "note/checklist.h"
#include "note/note_editor.h"
#include "note/sticky_note.h"
#include "note/text_styles.h"
#include "store/data_file.h"
#include "widgets/dialogs.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

using test_support::ManagerFixture;

namespace {

StickyNote *focused_note(ManagerFixture &f)
{
    StickyNote *note = f.manager->open_notes.get(QStringLiteral("n"));
    note->activateWindow();
    if (!QTest::qWaitForWindowActive(note))
        return nullptr;
    note->text_widget->setFocus();
    return note;
}

void caret_at(StickyNote *note, int position)
{
    test_support::select(note, position, position);
}

QString stored_text(ManagerFixture &f)
{
    return store::record_string(f.manager->notes_data.at("n"), "text");
}

// The middle of the character at `position`, in viewport coordinates.
QPoint middle_of(NoteEditor *editor, int position)
{
    QTextCursor left(editor->document());
    left.setPosition(position);
    QTextCursor right(editor->document());
    right.setPosition(position + 1);
    const QRect a = editor->cursorRect(left);
    const QRect b = editor->cursorRect(right);
    return QPoint((a.left() + b.left()) / 2, a.center().y());
}

// Whether the layout of line `index` draws its characters [from, to) struck through.
bool struck(NoteEditor *editor, int index, int from, int to)
{
    const QTextBlock block = editor->document()->findBlockByNumber(index);
    for (const QTextLayout::FormatRange &range : block.layout()->formats())
        if (range.format.fontStrikeOut() && range.start <= from && range.start + range.length >= to)
            return true;
    return false;
}

} // namespace

class TestChecklist : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void typing_the_marker_at_a_line_start_makes_a_box_data();
    void typing_the_marker_at_a_line_start_makes_a_box();
    void a_click_on_the_box_ticks_it_and_is_saved_as_typing();
    void ctrl_enter_ticks_the_current_line();
    void enter_continues_the_list_and_an_empty_item_ends_it();
    void a_done_item_is_drawn_struck_through_and_nothing_of_it_is_stored();
    void a_note_without_done_items_draws_the_first_that_comes();
    void screen_readers_hear_the_current_lines_box();
};

void TestChecklist::init()
{
    dialogs::testing::enable();
    dialogs::testing::reset();
}

void TestChecklist::cleanup()
{
    test_support::flush_deletions();
    QVERIFY2(QApplication::topLevelWidgets().isEmpty(), "a window outlived its test");
}

void TestChecklist::typing_the_marker_at_a_line_start_makes_a_box_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("after_undo");
    QTest::newRow("brackets and a space, then words") << "" << "[] 우유" << "☐ 우유" << "☐ ";
    QTest::newRow("brackets around a space: an undo gives them back") << "" << "[ ] " << "☐ " << "[ ] ";
    QTest::newRow("on a later line, indented") << "목록\n" << "  [] " << "목록\n  ☐ " << "목록\n  [] ";
    QTest::newRow("not after other words") << "" << "a[] " << "a[] " << "";
    QTest::newRow("a ticked marker is not typed as one") << "" << "[x] " << "[x] " << "";
}

void TestChecklist::typing_the_marker_at_a_line_start_makes_a_box()
{
    QFETCH(QString, before);
    QFETCH(QString, typed);
    QFETCH(QString, after);
    QFETCH(QString, after_undo);
    ManagerFixture f(test_support::one_note(before));
    StickyNote *note = focused_note(f);
    QVERIFY(note);
    caret_at(note, int(before.size()));
    test_support::type_text(note->text_widget, typed);
    QCOMPARE(note->text_widget->captured_text(), after);
    QTRY_COMPARE(stored_text(f), after);
    // One undo step takes back the last thing done: the conversion alone, or the typing.
    note->text_widget->undo();
    QCOMPARE(note->text_widget->captured_text(), after_undo);
}

void TestChecklist::a_click_on_the_box_ticks_it_and_is_saved_as_typing()
{
    ManagerFixture f(test_support::one_note(QStringLiteral("장보기\n☐ 우유")));
    StickyNote *note = focused_note(f);
    QVERIFY(note);
    NoteEditor *editor = note->text_widget;
    caret_at(note, 2);
    QTest::mouseClick(editor->viewport(), Qt::LeftButton, Qt::NoModifier, middle_of(editor, 4));
    QCOMPARE(editor->captured_text(), QStringLiteral("장보기\n☑ 우유"));
    QTRY_COMPARE(stored_text(f), QStringLiteral("장보기\n☑ 우유"));
    // The caret stays where it was.
    QCOMPARE(editor->textCursor().position(), 2);
    // Again: unticked. A click on the item's words is an ordinary click.
    QTest::mouseClick(editor->viewport(), Qt::LeftButton, Qt::NoModifier, middle_of(editor, 4));
    QCOMPARE(editor->captured_text(), QStringLiteral("장보기\n☐ 우유"));
    QTest::mouseClick(editor->viewport(), Qt::LeftButton, Qt::NoModifier, middle_of(editor, 7));
    QCOMPARE(editor->captured_text(), QStringLiteral("장보기\n☐ 우유"));
    QCOMPARE(editor->textCursor().block().blockNumber(), 1);
    // Each tick is one undo step.
    editor->undo();
    QCOMPARE(editor->captured_text(), QStringLiteral("장보기\n☑ 우유"));
    editor->undo();
    QCOMPARE(editor->captured_text(), QStringLiteral("장보기\n☐ 우유"));
    QTRY_COMPARE(stored_text(f), QStringLiteral("장보기\n☐ 우유"));
}

void TestChecklist::ctrl_enter_ticks_the_current_line()
{
    ManagerFixture f(test_support::one_note(QStringLiteral("  ☐ 우유\n달걀")));
    StickyNote *note = focused_note(f);
    QVERIFY(note);
    NoteEditor *editor = note->text_widget;
    caret_at(note, 5);
    QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(editor->captured_text(), QStringLiteral("  ☑ 우유\n달걀"));
    QTest::keyClick(editor, Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
    QCOMPARE(editor->captured_text(), QStringLiteral("  ☐ 우유\n달걀"));
    // A line that is no item yet becomes an open one.
    caret_at(note, 8);
    QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(editor->captured_text(), QStringLiteral("  ☐ 우유\n☐ 달걀"));
    QTRY_COMPARE(stored_text(f), QStringLiteral("  ☐ 우유\n☐ 달걀"));
    editor->undo();
    QCOMPARE(editor->captured_text(), QStringLiteral("  ☐ 우유\n달걀"));
}

void TestChecklist::enter_continues_the_list_and_an_empty_item_ends_it()
{
    ManagerFixture f(test_support::one_note(QStringLiteral("☑ 우유")));
    StickyNote *note = focused_note(f);
    QVERIFY(note);
    NoteEditor *editor = note->text_widget;
    caret_at(note, 4);
    // The next item starts open, whatever the one before is.
    test_support::type_text(editor, QStringLiteral("\n달걀"));
    QCOMPARE(editor->captured_text(), QStringLiteral("☑ 우유\n☐ 달걀"));
    // Enter on an empty item ends the list, leaving its line blank.
    test_support::type_text(editor, QStringLiteral("\n"));
    QCOMPARE(editor->captured_text(), QStringLiteral("☑ 우유\n☐ 달걀\n☐ "));
    test_support::type_text(editor, QStringLiteral("\n"));
    QCOMPARE(editor->captured_text(), QStringLiteral("☑ 우유\n☐ 달걀\n"));
    test_support::type_text(editor, QStringLiteral("끝"));
    QCOMPARE(editor->captured_text(), QStringLiteral("☑ 우유\n☐ 달걀\n끝"));
    QTRY_COMPARE(stored_text(f), QStringLiteral("☑ 우유\n☐ 달걀\n끝"));
    // Undo goes back step by step: the typing, the list's end, the new item.
    editor->undo();
    QCOMPARE(editor->captured_text(), QStringLiteral("☑ 우유\n☐ 달걀\n"));
    editor->undo();
    QCOMPARE(editor->captured_text(), QStringLiteral("☑ 우유\n☐ 달걀\n☐ "));
    editor->undo();
    QCOMPARE(editor->captured_text(), QStringLiteral("☑ 우유\n☐ 달걀"));
    // Enter before the box is an ordinary line break.
    caret_at(note, 0);
    QTest::keyClick(editor, Qt::Key_Return);
    QCOMPARE(editor->captured_text(), QStringLiteral("\n☑ 우유\n☐ 달걀"));
}

void TestChecklist::a_done_item_is_drawn_struck_through_and_nothing_of_it_is_stored()
{
    ManagerFixture f(test_support::one_note(QStringLiteral("☑ 우유\n☐ 달걀")));
    StickyNote *note = focused_note(f);
    QVERIFY(note);
    NoteEditor *editor = note->text_widget;
    QTRY_VERIFY(struck(editor, 0, 2, 4));
    QVERIFY(!struck(editor, 1, 2, 4));
    // The document itself carries no strike-through and no style name: captures and styles never see it.
    for (int position = 0; position < 4; ++position) {
        QVERIFY(!text_styles::format_at(editor->document(), position).fontStrikeOut());
        QVERIFY(editor->styles().styles_at(position).isEmpty());
    }
    // Ticking the second line draws it so at once; unticking the first takes the look away.
    QVERIFY(editor->checklist().toggle(editor->document()->findBlockByNumber(1)));
    QVERIFY(editor->checklist().toggle(editor->document()->findBlockByNumber(0)));
    QVERIFY(struck(editor, 1, 2, 4));
    QVERIFY(!struck(editor, 0, 2, 4));
    QCOMPARE(editor->captured_text(), QStringLiteral("☐ 우유\n☑ 달걀"));
    // Bold on a done item is a style of its own and stays one.
    test_support::select(note, 7, 9);
    QTest::keyClick(editor, Qt::Key_B, Qt::ControlModifier);
    QCOMPARE(editor->styles().styles_at(7), QStringList{"bold"});
    QVERIFY(struck(editor, 1, 2, 4));
}

void TestChecklist::a_note_without_done_items_draws_the_first_that_comes()
{
    ManagerFixture f(test_support::one_note(QStringLiteral("☐ 우유\n메모")));
    StickyNote *note = focused_note(f);
    QVERIFY(note);
    NoteEditor *editor = note->text_widget;
    // Ticked: drawn at once.
    QVERIFY(editor->checklist().toggle(editor->document()->findBlockByNumber(0)));
    QVERIFY(struck(editor, 0, 2, 4));
    // A done item that arrives otherwise (pasted, typed by an input method, given back by an undo) too.
    ManagerFixture g(test_support::one_note(QStringLiteral("메모")));
    note = focused_note(g);
    QVERIFY(note);
    editor = note->text_widget;
    QTextCursor cursor(editor->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("\n☑ 빵"));
    QTRY_VERIFY(struck(editor, 1, 2, 3));
    QVERIFY(!struck(editor, 0, 0, 2));
}

void TestChecklist::screen_readers_hear_the_current_lines_box()
{
    ManagerFixture f(test_support::one_note(QStringLiteral("☐ 우유\n☑ 달걀\n메모")));
    StickyNote *note = focused_note(f);
    QVERIFY(note);
    NoteEditor *editor = note->text_widget;
    caret_at(note, 3);
    QCOMPARE(editor->accessibleDescription(), QStringLiteral("미완료"));
    caret_at(note, 8);
    QCOMPARE(editor->accessibleDescription(), QStringLiteral("완료"));
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(editor);
    QVERIFY(face);
    QCOMPARE(face->text(QAccessible::Description), QStringLiteral("완료"));
    caret_at(note, 11);
    QCOMPARE(editor->accessibleDescription(), QString());
    // A tick from the keyboard is heard at once.
    caret_at(note, 2);
    QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(editor->accessibleDescription(), QStringLiteral("완료"));
}

QTEST_MAIN(TestChecklist)
#include "test_checklist.moc"
