/*
 * Drives the styling commands of a real note window and checks what its document then shows. A
 * fixture opens a manager on a data file with one note, the test selects text and calls a command,
 * and small helpers read the font and colour back character by character. Styles must show in the
 * window without reaching the stored text, while a bullet is an edit of the text itself and has to
 * arrive in the record. A dialog's reply is queued before the command that asks for it, and the
 * dialog state is reset before each test.
 */
#include "harness.h"
#include "manager/manager_window.h"
#include "note/note_editor.h"
#include "note/note_picture.h"
#include "note/sticky_note.h"
#include "note/text_styles.h"
#include "store/data_file.h"
#include "widgets/dialogs.h"

#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

using test_support::ManagerFixture;
using test_support::one_note;
using test_support::select;

namespace {

// A data file holding one note "n" with the given text.
// The font and colour the character at `position` is drawn with.
QFont shown_font(StickyNote *note, int position)
{
    // A format holds just the font properties that a style has set. Resolving it against the
    // document's default font fills in the rest, so plain text reports the note's own size, 13
    // points in a fresh window, instead of an unset one.
    QTextDocument *doc = note->text_widget->document();
    return text_styles::format_at(doc, position).font().resolve(doc->defaultFont());
}

// Gives the colour as "#rrggbb", or "none" when the format has no foreground at all. Reading the
// brush without that test would make uncoloured text look the same as text with a default brush.
QString shown_color(StickyNote *note, int position)
{
    const QTextCharFormat format = text_styles::format_at(note->text_widget->document(), position);
    return format.hasProperty(QTextFormat::ForegroundBrush) ? format.foreground().color().name() : QStringLiteral("none");
}

// Marks the record so that a test can see whether the window saved it since.
void mark_record(ManagerWindow *manager)
{
    // A save is expected to put another value over "marked". The mark therefore shows a save even
    // when the text of the note has not changed, which is the case for styles.
    manager->notes_data.edit("n", [](store::Json &record) { record["updated"] = "marked"; });
}

// Means something after mark_record() alone, since an unmarked record also differs from "marked".
// The answer stays true after the first save, so a later save needs a new mark to be seen.
bool saved_since_mark(ManagerWindow *manager)
{
    return test_support::field(manager->notes_data.at("n"), "updated") != QStringLiteral("marked");
}

} // namespace

class TestTextStyles : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void words_data();
    void words();
    void overlapping_styles_data();
    void overlapping_styles();
    void bold_is_decided_by_the_first_selected_character();
    void bold_and_colour_need_a_selection_and_colour_asks_first();
    void a_size_without_selection_takes_the_word_at_the_cursor();
    void bullets_data();
    void bullets();
    void a_bullet_edits_its_line_in_place_keeping_styles_and_pictures();
    void styles_belong_to_the_window_and_bullets_to_the_text();
};

void TestTextStyles::init()
{
    // One test counts the dialogs shown and expects exactly one, so nothing recorded or queued by
    // an earlier test, or an earlier data row, may remain.
    dialogs::testing::reset();
}

void TestTextStyles::cleanup()
{
    // The flush has to come before the check: a closed window that still waits for its deferred
    // deletion would be listed among the top-level widgets and fail the test without having
    // leaked.
    test_support::flush_deletions();
    QVERIFY2(QApplication::topLevelWidgets().isEmpty(), "a window outlived its test");
}

void TestTextStyles::words_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("position");
    // Positions count UTF-16 units and the end is exclusive: "hello" in "hello world" is 0 to 5,
    // and its last letter is at 4.
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::newRow("inside a word gives the whole word") << "hello world" << 2 << 0 << 5;
    QTest::newRow("at a word's start gives the word") << "hello world" << 6 << 6 << 11;
    // The character after the cursor decides, not the one before it. Position 5 lies between
    // "hello" and the space, so the range is the space alone, 5 to 6.
    QTest::newRow("right after a word gives only the space") << "hello world" << 5 << 5 << 6;
    // The line has characters 0 to 4. The range 5 to 6 reaches one past the string and stands for
    // the break that ends the line in the document, so callers must not use it to index the
    // string.
    QTest::newRow("at the line's end gives the line break") << "hello" << 5 << 5 << 6;
    QTest::newRow("an empty line gives its line break") << "" << 0 << 0 << 1;
    QTest::newRow("hangul is made of letters") << "안녕 하세요" << 4 << 3 << 6;
    // The word starts at 2 and has twelve characters, snake, the underscore, case and 42, so it
    // ends at 14.
    QTest::newRow("digits and underscores join letters") << "x snake_case42 y" << 5 << 2 << 14;
    QTest::newRow("a hyphen is a word of its own") << "well-known" << 4 << 4 << 5;
    QTest::newRow("a hyphen ends the word before it") << "well-known" << 1 << 0 << 4;
    // Equal punctuation marks are not joined as letters are: the second comma gives 2 to 3, not 1
    // to 3.
    QTest::newRow("punctuation is a word of its own") << "a,,b" << 2 << 2 << 3;
    QTest::newRow("an emoji is one word of two units") << "a😀b" << 1 << 1 << 3;
    // The emoji takes units 1 and 2. Starting at 2, its second half, the range must still reach
    // back to 1, or a style would cut the pair in two.
    QTest::newRow("a position inside a surrogate pair takes the whole pair") << "a😀b" << 2 << 1 << 3;
    // The middle letter takes two units, so x, the letter and y fill 0 to 4. Testing single units
    // for being letters would end the word at 1.
    QTest::newRow("a letter outside the basic plane joins its word") << "x𝐀y z" << 0 << 0 << 4;
    QTest::newRow("the object of a picture is a word of its own") << QString("ab") + QChar(0xFFFC) + "cd" << 2 << 2 << 3;
}

void TestTextStyles::words()
{
    QFETCH(QString, line);
    QFETCH(int, position);
    QFETCH(int, start);
    QFETCH(int, end);
    QCOMPARE(text_styles::word_at(line, position), std::make_pair(start, end));
}

void TestTextStyles::overlapping_styles_data()
{
    // Each step acts on "alpha" (positions 0..5) of "alpha beta" in a fresh window whose note is at 13 points,
    // unless it names other positions: "bold", "bold 6 10", "size 20", "color #ff0000", "note 20" (the note's size).
    QTest::addColumn<QStringList>("steps");
    // The character looked at once all steps are done. The three columns after it are the size,
    // weight and colour expected there.
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("points");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<QString>("color");
    // Bold and a size compete for the same font, and the style made later wins as a whole. The 20
    // point style is newer than bold here, so its plain weight shows too; the next row has the
    // order reversed.
    QTest::newRow("bold then 20 shows 20 without bold") << QStringList{"bold", "size 20"} << 2 << 20 << false << "none";
    QTest::newRow("20 then bold shows bold at the note's size") << QStringList{"size 20", "bold"} << 2 << 13 << true << "none";
    QTest::newRow("20 then 11 shows 11") << QStringList{"size 20", "size 11"} << 2 << 11 << false << "none";
    // What counts is when a style was first made, not when it was last applied. The 20 point style
    // came first and 11 second, so laying 20 over the word again leaves 11 showing.
    QTest::newRow("20 again after 11 changes nothing") << QStringList{"size 20", "size 11", "size 20"} << 2 << 11 << false
                                                       << "none";
    QTest::newRow("a size on another word first still loses to a later size")
        << QStringList{"size 24 6 10", "size 16", "size 24"} << 2 << 16 << false << "none";
    // Colours follow the same order. Red is first made on "beta", green later on "alpha"; red laid
    // over "alpha" afterwards is still the older style, so green stays.
    QTest::newRow("the later-made colour shows")
        << QStringList{"color #ff0000 6 10", "color #00ff00", "color #ff0000"} << 2 << 13 << false << "#00ff00";
    // A colour sets the foreground and bold sets the font, so neither hides the other whatever
    // their order.
    QTest::newRow("a coloured bold range shows both") << QStringList{"color #123456", "bold"} << 2 << 13 << true << "#123456";
    QTest::newRow("a size and a colour both show") << QStringList{"size 28", "color #abcdef"} << 0 << 28 << false
                                                   << "#abcdef";
    QTest::newRow("plain text follows the note's size") << QStringList{"bold 6 10", "note 20"} << 2 << 20 << false << "none";
    QTest::newRow("a size style keeps its size when the note's changes") << QStringList{"size 16", "note 20"} << 2 << 16
                                                                          << false << "none";
    // The bold style took the size 13 when it was switched on. Changing the note to 20 moves plain
    // text, but the bold range stays at 13.
    QTest::newRow("bold keeps its old size until it is next switched on")
        << QStringList{"bold", "note 20"} << 2 << 13 << true << "none";
    // All bold ranges share one style. Switching it on for "beta" gives that style the note's
    // present 20 points, and "alpha" at position 2 follows although it was not selected.
    QTest::newRow("switching bold on anywhere resizes every bold range")
        << QStringList{"bold", "note 20", "bold 6 10"} << 2 << 20 << true << "none";
    QTest::newRow("bold switched off again shows the plain text") << QStringList{"bold", "bold"} << 2 << 13 << false
                                                                 << "none";
    QTest::newRow("the text beside a styled word stays plain") << QStringList{"bold", "size 20", "color #ff0000"} << 7
                                                              << 13 << false << "none";
}

void TestTextStyles::overlapping_styles()
{
    QFETCH(QStringList, steps);
    QFETCH(int, position);
    QFETCH(int, points);
    QFETCH(bool, bold);
    QFETCH(QString, color);
    ManagerFixture f(one_note(QStringLiteral("alpha beta")));
    StickyNote *note = f.manager->open_notes.get("n");
    for (const QString &step : steps) {
        const QStringList words = step.split(u' ');
        // Tells a step with positions from one without. "size 20" has two words and falls back to
        // 0 to 5, "bold 6 10" has three, and "size 24 6 10" has four.
        const bool ranged = words.size() >= 3 && words.last().toInt() > 0;
        // The note's size is no matter of selection, so this step is finished before the code
        // below selects anything.
        if (words[0] == "note") {
            note->set_font_size(words[1].toInt());
            continue;
        }
        // The positions are counted from the end of the step because a size or colour has an
        // argument in front of them and bold has none.
        if (ranged)
            select(note, words[words.size() - 2].toInt(), words.last().toInt());
        else
            select(note, 0, 5);
        if (words[0] == "bold") {
            note->toggle_bold();
        } else if (words[0] == "size") {
            note->apply_font_size_to_selection(words[1].toInt());
        } else {
            // Queued first, because choose_text_color() asks for the colour while it runs and
            // takes the reply from here.
            dialogs::testing::queue_color(words[1]);
            note->choose_text_color();
        }
    }
    const QFont font = shown_font(note, position);
    QCOMPARE(font.pointSize(), points);
    QCOMPARE(font.bold(), bold);
    QCOMPARE(shown_color(note, position), color);
    // Styles never reach the stored text.
    QCOMPARE(note->text_widget->captured_text(), QStringLiteral("alpha beta"));
}

void TestTextStyles::bold_is_decided_by_the_first_selected_character()
{
    ManagerFixture f(one_note(QStringLiteral("abcdef")));
    StickyNote *note = f.manager->open_notes.get("n");
    select(note, 0, 2);
    note->toggle_bold();
    // The selection 0 to 2 covers characters 0 and 1. Checking 1 and 2 pins the exclusive end, one
    // character on each side of it.
    QVERIFY(shown_font(note, 1).bold());
    QVERIFY(!shown_font(note, 2).bold());
    // Starts bold: all of it loses bold.
    select(note, 1, 4);
    // Marked before bold is switched off, to show that taking a style away saves the record just
    // as a change of text would.
    mark_record(f.manager);
    note->toggle_bold();
    QVERIFY(saved_since_mark(f.manager));
    QVERIFY(shown_font(note, 0).bold());
    for (int i = 1; i < 6; ++i)
        QVERIFY(!shown_font(note, i).bold());
    // Starts plain, then runs into bold: all of it becomes bold. A selection made backwards counts the same.
    select(note, 6, 1);
    // The anchor is at 6, the end of the text, and the cursor at 1. Character 1 at the lower end
    // decides; it is plain by now, so 1 to 5 turn bold and join character 0, which was bold all
    // along.
    note->toggle_bold();
    for (int i = 0; i < 6; ++i)
        QVERIFY(shown_font(note, i).bold());
    // One entry, although bold has been switched on twice in this test: the style is not stacked
    // on a character.
    QCOMPARE(note->text_widget->styles().styles_at(3), QStringList{"bold"});
    // The command leaves the selection in place, so that a second style can follow on the same
    // text.
    QCOMPARE(note->text_widget->textCursor().selectionStart(), 1);
    QCOMPARE(note->text_widget->textCursor().selectionEnd(), 6);
}

void TestTextStyles::bold_and_colour_need_a_selection_and_colour_asks_first()
{
    ManagerFixture f(one_note(QStringLiteral("abc")));
    StickyNote *note = f.manager->open_notes.get("n");
    select(note, 1, 1);
    mark_record(f.manager);
    note->toggle_bold();
    QVERIFY(!shown_font(note, 1).bold());
    QVERIFY(!saved_since_mark(f.manager));

    dialogs::testing::queue_color(QStringLiteral("#ff0000"));
    note->choose_text_color();
    // The colour dialog opens even with nothing selected, and its reply is then dropped: no colour
    // shows, nothing is saved and no style is made.
    QCOMPARE(dialogs::testing::shown().size(), 1);
    QCOMPARE(dialogs::testing::shown().first().kind, QStringLiteral("color"));
    QCOMPARE(dialogs::testing::shown().first().owner, note);
    QCOMPARE(shown_color(note, 1), QStringLiteral("none"));
    QVERIFY(!saved_since_mark(f.manager));
    // A colour style is named after its hex digits without the hash sign. It must not even exist
    // here, because the order in which styles are made decides which one shows later.
    QVERIFY(!note->text_widget->styles().exists(QStringLiteral("color_ff0000")));

    // Cancelled with text selected: nothing either.
    select(note, 0, 3);
    // No value stands for a dialog closed without a choice.
    dialogs::testing::queue_color(std::nullopt);
    note->choose_text_color();
    QCOMPARE(shown_color(note, 1), QStringLiteral("none"));
    QVERIFY(!saved_since_mark(f.manager));

    dialogs::testing::queue_color(QStringLiteral("#0a0b0c"));
    note->choose_text_color();
    QCOMPARE(shown_color(note, 0), QStringLiteral("#0a0b0c"));
    QCOMPARE(note->text_widget->styles().styles_at(2), QStringList{"color_0a0b0c"});
    // The mark set before the first attempt has lasted through both attempts that did nothing, so
    // this is the first save since then.
    QVERIFY(saved_since_mark(f.manager));
}

void TestTextStyles::a_size_without_selection_takes_the_word_at_the_cursor()
{
    ManagerFixture f(one_note(QStringLiteral("가나다 word_1 end")));
    StickyNote *note = f.manager->open_notes.get("n");
    select(note, 6, 6); // inside word_1
    // The size menu hangs on the second toolbar button, and its third action is 16 points. Both
    // indexes must follow when the toolbar or the menu is put in another order.
    auto *size = qobject_cast<QPushButton *>(note->_toolbar_buttons[1]);
    // Chosen from the menu the press opens.
    QTimer::singleShot(0, size, [size] {
        size->menu()->actions().at(2)->trigger(); // 16
        // Triggering an action from code does not close the menu, and click() does not return
        // while the menu is open.
        size->menu()->close();
    });
    // The click runs the menu in an event loop of its own. The timer had to be started before it,
    // since it fires inside that loop and nothing after this line would run until the menu closes.
    size->click();
    // The text has "word_1" at 4 to 9, with spaces at 3 and 10. The loop covers the word and the
    // two checks after it the characters just outside.
    for (int i = 4; i < 10; ++i)
        QCOMPARE(shown_font(note, i).pointSize(), 16);
    QCOMPARE(shown_font(note, 3).pointSize(), 13);
    QCOMPARE(shown_font(note, 10).pointSize(), 13);
    // The word was found from the cursor without being selected for the user: the cursor is still
    // at 6.
    QCOMPARE(note->text_widget->textCursor().position(), 6);
    QVERIFY(!note->text_widget->textCursor().hasSelection());

    // Right after a word: only the space is sized, the word keeps its size.
    select(note, 3, 3);
    note->apply_font_size_to_selection(28);
    QCOMPARE(shown_font(note, 3).pointSize(), 28);
    QCOMPARE(shown_font(note, 2).pointSize(), 13);
    QCOMPARE(shown_font(note, 0).pointSize(), 13);
    // At the end of the text: the line break, nothing visible.
    select(note, 14, 14);
    mark_record(f.manager);
    // Position 14 is the length of the text, so the range is the line break. No letter changes its
    // size, yet the command counts as done and the record is saved.
    note->apply_font_size_to_selection(24);
    QCOMPARE(shown_font(note, 13).pointSize(), 13);
    QVERIFY(saved_since_mark(f.manager));
}

void TestTextStyles::bullets_data()
{
    QTest::addColumn<QString>("text");
    // Anchor and cursor of the selection. Equal values are a bare cursor, and a larger first value
    // is a selection made backwards.
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("result");
    // The bullet at 2 and the space at 3 are removed; the two leading spaces are not part of it
    // and stay.
    QTest::newRow("spaces, bullet, space, word: the bullet and its space go") << "  • word" << 5 << 5 << "  word";
    QTest::newRow("a word alone gets a bullet before it") << "word" << 2 << 2 << "• word";
    QTest::newRow("a line not starting with the bullet gets one, the inner one stays")
        << "word • second" << 0 << 0 << "• word • second";
    // The glued bullet makes this a bulleted line, so the command removes. What it removes is the
    // first bullet followed by a space, at 6 and 7, and not the glued one at 0.
    QTest::newRow("a bullet glued to its word stays, the next bullet and space go")
        << "•word • second" << 3 << 3 << "•word second";
    // The line counts as bulleted but has no bullet with a space to take out. The text stays, and
    // the record is saved all the same.
    QTest::newRow("a bullet glued to its word alone: nothing changes") << "•word" << 5 << 5 << "•word";
    QTest::newRow("leading white space of any kind is looked past") << QString("\t\u3000• x") << 0 << 0
                                                                    << QString("\t\u3000x");
    // Position 2 is the empty line between the two breaks. It gets the bullet with its space, as a
    // line with text does.
    QTest::newRow("an empty line gets a bullet") << "a\n\nb" << 2 << 2 << "a\n• \nb";
    QTest::newRow("a selection from the second to the fourth line changes the second only")
        << "one\ntwo\nthree\nfour" << 5 << 16 << "one\n• two\nthree\nfour";
    // The selection runs from 10 in "three" back to 1 in "one". The lower end picks the line, so
    // the first one changes.
    QTest::newRow("a backwards selection counts from its first character") << "one\ntwo\nthree" << 10 << 1
                                                                          << "• one\ntwo\nthree";
    QTest::newRow("the bullet of the cursor's line only") << "• a\n• b" << 6 << 6 << "• a\nb";
}

void TestTextStyles::bullets()
{
    QFETCH(QString, text);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, result);
    ManagerFixture f(one_note(text));
    StickyNote *note = f.manager->open_notes.get("n");
    select(note, from, to);
    mark_record(f.manager);
    // Kept for comparing at the end: a bullet changes the first line of the note, but must not
    // change its title.
    const QString title = note->title_text;
    note->toggle_bullet();
    // The widget, the note's own copy and the manager's record are compared straight after the
    // command, with no wait between, so the new text may not depend on a delayed save.
    QCOMPARE(note->text_widget->captured_text(), result);
    QCOMPARE(note->text_content, result);
    QCOMPARE(test_support::field(f.manager->notes_data.at("n"), "text"), result);
    QVERIFY(saved_since_mark(f.manager));
    QCOMPARE(note->title_text, title);
}

void TestTextStyles::a_bullet_edits_its_line_in_place_keeping_styles_and_pictures()
{
    QTemporaryDir dir;
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString path = dir.filePath("p.png");
    QVERIFY(image.save(path));
    const QString text = QStringLiteral("• bold [IMAGE:%1] tail\nnext").arg(path);
    ManagerFixture f(one_note(text));
    StickyNote *note = f.manager->open_notes.get("n");
    // Held through both toggles below, so it also relies on the widget editing this document and
    // not putting a new one in its place.
    QTextDocument *doc = note->text_widget->document();
    // The picture tag is a single character in the document. The bullet and space are 0 and 1,
    // "bold" is 2 to 5, a space is 6, and the picture is 7.
    QVERIFY(note_picture::is_picture(text_styles::format_at(doc, 7)));
    select(note, 2, 6);
    note->toggle_bold();
    QVERIFY(shown_font(note, 3).bold());

    select(note, 4, 4);
    note->toggle_bullet();
    QCOMPARE(note->text_widget->captured_text(), QStringLiteral("bold [IMAGE:%1] tail\nnext").arg(path));
    // Taking out two characters moves everything down by two: bold from 2 to 5 becomes 0 to 3, the
    // picture goes from 7 to 5 and the cursor from 4 to 2.
    QVERIFY(shown_font(note, 0).bold());
    QVERIFY(shown_font(note, 3).bold());
    QVERIFY(!shown_font(note, 4).bold());
    QVERIFY(note_picture::is_picture(text_styles::format_at(doc, 5)));
    // The size of the image tells that the picture itself came through, not just a character with
    // a picture format.
    QCOMPARE(note_picture::image_of(text_styles::format_at(doc, 5)).size(), QSize(40, 20));
    // The cursor stays on its character.
    QCOMPARE(note->text_widget->textCursor().position(), 2);

    note->toggle_bullet();
    QCOMPARE(note->text_widget->captured_text(), text);
    // The bullet is put in front of bold text without taking on its style: 0 is plain, and the
    // bold word starts at 2 again.
    QVERIFY(!shown_font(note, 0).bold());
    QVERIFY(shown_font(note, 2).bold());
    QVERIFY(note_picture::is_picture(text_styles::format_at(doc, 7)));
    QCOMPARE(note->text_widget->textCursor().position(), 4);
}

void TestTextStyles::styles_belong_to_the_window_and_bullets_to_the_text()
{
    ManagerFixture f(one_note(QStringLiteral("plain words")));
    StickyNote *note = f.manager->open_notes.get("n");
    select(note, 0, 5);
    note->toggle_bold();
    note->apply_font_size_to_selection(24);
    dialogs::testing::queue_color(QStringLiteral("#ff0000"));
    note->choose_text_color();
    select(note, 0, 0);
    note->toggle_bullet();
    dialogs::testing::queue_answer(dialogs::Answer::Yes);
    note->close_note();
    // The note pointer must not be used after this flush; it is fetched again once the note has
    // been reopened.
    test_support::flush_deletions();
    QVERIFY(!f.manager->open_notes.get("n"));
    // Hidden right away: the bullet is in the stored text at once.
    const store::Json stored = store::load_data().notes;
    // Read back from the file, not from the manager, whose memory would have the bullet even if
    // nothing had been written.
    QCOMPARE(test_support::field(stored["n"], "text"), QStringLiteral("• plain words"));

    f.manager->open_note(QStringLiteral("n"));
    note = f.manager->open_notes.get("n");
    QVERIFY(note);
    QCOMPARE(note->text_widget->captured_text(), QStringLiteral("• plain words"));
    // The stored text has 13 characters, two for the bullet and eleven for the words, and all of
    // them must be plain in the new window.
    for (int i = 0; i < 13; ++i) {
        QCOMPARE(shown_font(note, i).pointSize(), 13);
        QVERIFY(!shown_font(note, i).bold());
        QCOMPARE(shown_color(note, i), QStringLiteral("none"));
    }
    // The style is gone along with its ranges, so a reopened note starts with no order among its
    // styles.
    QVERIFY(!note->text_widget->styles().exists(QStringLiteral("bold")));
}

QTEST_MAIN(TestTextStyles)
#include "test_text_styles.moc"
