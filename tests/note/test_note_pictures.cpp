/*
 * Checks pictures inside notes: how they are inserted, drawn, edited, copied, saved and loaded
 * again. In the stored text a picture is a token, [IMAGE:path], while in the editor it is one
 * object character whose format carries the path; captured_text() turns the objects back into
 * tokens. The tests therefore compare both views, using pictures_in for the editor's side and
 * record_text for the manager's record. Dialogs go through dialogs::testing, where answers are
 * queued before the call and shown dialogs are read afterwards; only the last test opens real
 * ones.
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
#include <QClipboard>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <sys/stat.h>

using test_support::ManagerFixture;
using test_support::one_note;
using test_support::select;

namespace {

// The positions of the pictures in the editor, with the paths they carry.
QList<std::pair<int, QString>> pictures_in(StickyNote *note)
{
    QList<std::pair<int, QString>> found;
    QTextDocument *doc = note->text_widget->document();
    // characterCount() includes the paragraph separator that ends every document, so the last
    // position is left out. Positions count UTF-16 units, which makes an emoji two.
    for (int i = 0; i < doc->characterCount() - 1; ++i) {
        const QTextCharFormat format = text_styles::format_at(doc, i);
        // Both conditions are needed: a picture's format on an ordinary character is not a
        // picture, and neither is an object character without that format.
        if (note_picture::is_picture(format) && doc->characterAt(i) == QChar::ObjectReplacementCharacter)
            found.append({i, note_picture::path_of(format)});
    }
    return found;
}

// The size of the image as the editor holds it, after scaling. It is empty where a token is hidden
// but its picture could not be loaded.
QSize picture_size_at(StickyNote *note, int position)
{
    return note_picture::image_of(text_styles::format_at(note->text_widget->document(), position)).size();
}

// Picture files of a test.
class Pictures {
public:
    // Writes a picture in one flat colour, which lets a test find it again by counting pixels.
    // `format` decides the file's contents whatever the suffix of `name` says.
    QString make(const QString &name, QSize size, const char *format = "PNG")
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(30, 120, 200));
        const QString path = dir.filePath(name);
        // qFatal ends the whole run. Going on without the file would look like a failed insertion,
        // which some tests expect.
        if (!image.save(path, format))
            qFatal("cannot write a test picture");
        return path;
    }
    // Makes a named pipe. Opening one for reading normally blocks until a writer appears, and no
    // test here provides one.
    QString fifo(const QString &name)
    {
        const QString path = dir.filePath(name);
        if (::mkfifo(QFile::encodeName(path).constData(), 0600) != 0)
            qFatal("cannot make a FIFO");
        return path;
    }
    // Only builds the path and creates nothing. An empty name gives the directory itself, which
    // serves as the case of a path that is no file.
    QString path(const QString &name) const { return dir.filePath(name); }

private:
    // Removes the directory and its files when the object goes. The tests declare Pictures before
    // the fixture, so the files outlive the notes that show them.
    QTemporaryDir dir;
};

QString record_text(ManagerWindow *manager)
{
    return test_support::field(manager->notes_data.at("n"), "text");
}

} // namespace

class TestNotePictures : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void a_chosen_picture_shows_at_the_cursor_with_its_token_in_the_text();
    void a_selection_stays_in_place_when_a_picture_is_inserted();
    void a_cancelled_dialog_changes_nothing();
    void failed_insertions_leave_the_token_visible_and_warn_data();
    void failed_insertions_leave_the_token_visible_and_warn();
    void opening_hides_every_token_and_shows_the_pictures_it_can();
    void the_caret_and_typing_treat_a_picture_as_one_character();
    void copy_and_paste_keep_pictures_inside_notes_and_give_tokens_elsewhere();
    void a_picture_comes_back_at_its_place_when_the_note_is_opened_again();
    void a_note_that_goes_away_while_its_dialog_is_open_is_left_alone_data();
    void a_note_that_goes_away_while_its_dialog_is_open_is_left_alone();
};

void TestNotePictures::init()
{
    // The dialog record and the queued answers are shared by the whole program, so every test and
    // every data row starts by clearing them.
    dialogs::testing::reset();
}

void TestNotePictures::cleanup()
{
    // A closed note may still be waiting for its deferred delete, which must run before the
    // windows are counted.
    test_support::flush_deletions();
    QVERIFY2(QApplication::topLevelWidgets().isEmpty(), "a window outlived its test");
}

void TestNotePictures::a_chosen_picture_shows_at_the_cursor_with_its_token_in_the_text()
{
    Pictures files;
    const QString path = files.make(QStringLiteral("사진 1.png"), {600, 400});
    ManagerFixture f(one_note(QStringLiteral("ab\ncd")));
    StickyNote *note = f.manager->open_notes.get("n");
    const QString title = note->title_text;
    // Equal numbers place the cursor without selecting anything, here between "a" and "b".
    select(note, 1, 1);
    dialogs::testing::queue_file(path);
    note->insert_image_dialog();
    QCOMPARE(dialogs::testing::shown().size(), 1);
    QCOMPARE(dialogs::testing::shown().first().kind, QStringLiteral("file"));
    QCOMPARE(dialogs::testing::shown().first().owner, note);

    const QString expected = QStringLiteral("a[IMAGE:%1]b\ncd").arg(path);
    QCOMPARE(pictures_in(note), (QList<std::pair<int, QString>>{{1, path}}));
    // Pictures wider than 300 pixels are reduced to that width in proportion: 600 x 400 becomes
    // 300 x 200.
    QCOMPARE(picture_size_at(note, 1), QSize(300, 200));
    QCOMPARE(note->text_widget->captured_text(), expected);
    // Editor, note and record must agree as soon as the dialog call returns; only the write to the
    // store is still to come, as save_pending() shows below.
    QCOMPARE(note->text_content, expected);
    QCOMPARE(record_text(f.manager), expected);
    // The picture went into the first line, yet its path must not leak into the title.
    QCOMPARE(note->title_text, title);
    QCOMPARE(note->_images.size(), 1);
    QCOMPARE(note->_images.first().size(), QSize(300, 200));
    // The picture takes one position, so the cursor moves from 1 to 2 however long the token is.
    QCOMPARE(note->text_widget->textCursor().position(), 2);
    QVERIFY(note->save_pending());
    // The editor draws it.
    note->resize(400, 400);
    const QImage shown = note->text_widget->viewport()->grab().toImage();
    int painted = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x)
            painted += shown.pixelColor(x, y) == QColor(30, 120, 200);
    }
    // The full picture has 300 x 200 = 60000 pixels of this colour. Asking for more than 45000
    // leaves room for some of them to be drawn over or blended.
    QVERIFY2(painted > 300 * 150, qPrintable(QString::number(painted)));
}

void TestNotePictures::a_selection_stays_in_place_when_a_picture_is_inserted()
{
    Pictures files;
    const QString path = files.make(QStringLiteral("p.png"), {20, 10});
    ManagerFixture f(one_note(QStringLiteral("one two")));
    StickyNote *note = f.manager->open_notes.get("n");
    // Selected from right to left: the cursor is at the selection's start.
    select(note, 7, 4);
    note->insert_image_from_path(path);
    QCOMPARE(note->text_widget->captured_text(), QStringLiteral("one [IMAGE:%1]two").arg(path));
    QCOMPARE(note->text_widget->textCursor().selectedText(), QStringLiteral("two"));
    // The picture went in at 4 and pushed "two" one place on, so the selection now runs from 5 to
    // 8 with the cursor still at its start.
    QCOMPARE(note->text_widget->textCursor().position(), 5);

    // Selected from left to right: the picture goes after the selection, which keeps its text.
    select(note, 0, 3);
    note->insert_image_from_path(path);
    // A repeated %1 is replaced everywhere by one arg() call, so both tokens get the same path.
    QCOMPARE(note->text_widget->captured_text(), QStringLiteral("one[IMAGE:%1] [IMAGE:%1]two").arg(path));
    QCOMPARE(note->text_widget->textCursor().position(), 4);
    QCOMPARE(pictures_in(note).size(), 2);
    QCOMPARE(note->_images.size(), 2);
}

void TestNotePictures::a_cancelled_dialog_changes_nothing()
{
    ManagerFixture f(one_note(QStringLiteral("text")));
    StickyNote *note = f.manager->open_notes.get("n");
    // The mark stands in for the time of the last change: if the cancelled dialog led to a new
    // record, it would be overwritten.
    f.manager->notes_data.edit("n", [](store::Json &record) { record["updated"] = "marked"; });
    // No file is queued, so the dialog returns as if the user had cancelled it.
    note->insert_image_dialog();
    QCOMPARE(dialogs::testing::shown().size(), 1);
    QCOMPARE(note->text_widget->captured_text(), QStringLiteral("text"));
    QCOMPARE(test_support::field(f.manager->notes_data.at("n"), "updated"), QStringLiteral("marked"));
}

void TestNotePictures::failed_insertions_leave_the_token_visible_and_warn_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    // Reducing 3000 to 300 divides the height by ten as well, and 0.2 of a pixel is cut to 0.
    QTest::newRow("a picture 3000 x 2 scales to a height of 0") << "flat" << "height and width must be > 0";
    QTest::newRow("a missing file") << "missing" << "[Errno 2] No such file or directory: '%1'";
    // An open that waited for a writer would hang the test here, so the type of the file has to be
    // checked without blocking.
    QTest::newRow("a FIFO is refused without waiting for a writer") << "fifo" << "not a regular file: '%1'";
    QTest::newRow("a directory") << "directory" << "[Errno 21] Is a directory: '%1'";
    // The reason names the full path, so an insertion does not cut it at "]" the way reading a
    // stored token does.
    QTest::newRow("a path holding ] that names nothing") << "bracket" << "[Errno 2] No such file or directory: '%1'";
}

void TestNotePictures::failed_insertions_leave_the_token_visible_and_warn()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    Pictures files;
    QString path;
    if (kind == "flat")
        path = files.make(QStringLiteral("flat.bmp"), {3000, 2}, "BMP");
    else if (kind == "missing")
        path = files.path(QStringLiteral("gone.png"));
    else if (kind == "fifo")
        path = files.fifo(QStringLiteral("pipe.png"));
    else if (kind == "directory")
        path = files.path(QString());
    else
        path = files.path(QStringLiteral("a]b.png"));
    ManagerFixture f(one_note(QStringLiteral("xy")));
    StickyNote *note = f.manager->open_notes.get("n");
    select(note, 1, 1);
    note->insert_image_from_path(path);
    const QString token = QStringLiteral("[IMAGE:%1]").arg(path);
    // The token goes into the text even though nothing can be shown, so the user keeps the path
    // and the record stays the same as what the editor holds.
    QCOMPARE(note->text_widget->captured_text(), QStringLiteral("x%1y").arg(token));
    QCOMPARE(record_text(f.manager), QStringLiteral("x%1y").arg(token));
    QVERIFY(pictures_in(note).isEmpty());
    QVERIFY(note->_images.isEmpty());
    // The token is plain text here, so the cursor has to pass all its characters and not a single
    // object.
    QCOMPARE(note->text_widget->textCursor().position(), 1 + token.size());
    QCOMPARE(dialogs::testing::shown().size(), 1);
    const dialogs::testing::Shown warning = dialogs::testing::shown().first();
    QCOMPARE(warning.kind, QStringLiteral("warning"));
    QCOMPARE(warning.owner, note);
    QCOMPARE(warning.title, QStringLiteral("이미지 삽입 실패"));
    // Not every reason has a place for the path, and arg() on a string without one prints a
    // warning at run time.
    QCOMPARE(warning.text, QStringLiteral("이미지를 표시할 수 없어 경로만 텍스트로 남겼습니다.\n(%1)")
                               .arg(reason.contains("%1") ? reason.arg(path) : reason));
}

void TestNotePictures::opening_hides_every_token_and_shows_the_pictures_it_can()
{
    Pictures files;
    const QString good = files.make(QStringLiteral("good.png"), {1920, 1080});
    const QString bracketed = files.make(QStringLiteral("a]b.png"), {10, 10});
    const QString fifo = files.fifo(QStringLiteral("pipe.png"));
    const QString missing = files.path(QStringLiteral("missing.png"));
    // The multi-argument arg() below fills all the markers in one pass, so nothing inside one path
    // can be mistaken for the marker of another.
    const QString stored = QStringLiteral("😀[IMAGE:%1] two [IMAGE:%1]\n"
                                          "[IMAGE:]|[IMAGE:%2]|[IMAGE:%3]\n"
                                          "[IMAGE:%4] and [IMAGE:no line\nbreak]")
                               .arg(good, missing, fifo, bracketed);
    ManagerFixture f(one_note(stored));
    StickyNote *note = f.manager->open_notes.get("n");
    // A token ends at its first "]", so this one names a path ending in "/a". No such file exists,
    // although "a]b.png" itself does.
    const QString cut = bracketed.left(bracketed.indexOf(u']'));
    // Every recognised token is one object, shown or not; the rest of a path cut at its "]" stays text.
    const QList<std::pair<int, QString>> expected{{2, good},   {8, good}, {10, QString()}, {12, missing},
                                                  {14, fifo}, {16, cut}};
    QCOMPARE(pictures_in(note), expected);
    // 1080 * 300 / 1920 is 168.75, and the fraction is dropped.
    QCOMPARE(picture_size_at(note, 2), QSize(300, 168));
    QCOMPARE(picture_size_at(note, 8), QSize(300, 168));
    for (const int hidden : {10, 12, 14, 16})
        QVERIFY(picture_size_at(note, hidden).isEmpty());
    // Only pictures that could be shown are kept as images: the same file twice makes two entries,
    // and the four hidden tokens add none.
    QCOMPARE(note->_images.size(), 2);
    // The token that runs over a line break is not recognised and remains readable text.
    QVERIFY(note->text_widget->toPlainText().contains(QStringLiteral("b.png] and [IMAGE:no line")));
    // The stored text is what the editor gives back, and nothing of the opening can be undone.
    QCOMPARE(note->text_widget->captured_text(), stored);
    QCOMPARE(record_text(f.manager), stored);
    // If loading were on the undo stack, one undo could turn the pictures back into tokens or
    // empty the note.
    QVERIFY(!note->text_widget->document()->isUndoAvailable());
    note->text_widget->undo();
    QCOMPARE(note->text_widget->captured_text(), stored);
    QCOMPARE(pictures_in(note).size(), 6);
}

void TestNotePictures::the_caret_and_typing_treat_a_picture_as_one_character()
{
    Pictures files;
    const QString path = files.make(QStringLiteral("p.png"), {30, 30});
    const QString token = QStringLiteral("[IMAGE:%1]").arg(path);
    // Positions: "a" 0, picture 1, "b" 2, line break 3, picture 4.
    ManagerFixture f(one_note(QStringLiteral("a%1b\n%1").arg(token)));
    StickyNote *note = f.manager->open_notes.get("n");
    NoteEditor *editor = note->text_widget;
    editor->setFocus();
    select(note, 1, 1);
    QTest::keyClick(editor, Qt::Key_Right);
    QCOMPARE(editor->textCursor().position(), 2);
    QTest::keyClick(editor, Qt::Key_Left);
    QTest::keyClick(editor, Qt::Key_Left);
    QCOMPARE(editor->textCursor().position(), 0);

    // Typed right after a picture and at the start of a line that begins with one: plain text.
    select(note, 2, 2);
    test_support::type_text(editor, QStringLiteral("가"));
    // The letter just typed moved everything after it by one, so the second line now starts at 5.
    select(note, 5, 5);
    test_support::type_text(editor, QStringLiteral("z"));
    QCOMPARE(editor->captured_text(), QStringLiteral("a%1가b\nz%1").arg(token));
    for (const int typed : {2, 5}) {
        const QTextCharFormat format = text_styles::format_at(editor->document(), typed);
        QVERIFY(!note_picture::carries_picture(format));
    }
    // A new line after a picture, then typing, is plain too.
    select(note, editor->document()->characterCount() - 1, editor->document()->characterCount() - 1);
    QTest::keyClick(editor, Qt::Key_Return);
    test_support::type_text(editor, QStringLiteral("w"));
    QCOMPARE(editor->captured_text(), QStringLiteral("a%1가b\nz%1\nw").arg(token));
    QVERIFY(!note_picture::carries_picture(text_styles::format_at(editor->document(), 8)));
    // Replacing a selected picture by typing leaves plain text.
    select(note, 1, 2);
    test_support::type_text(editor, QStringLiteral("q"));
    QCOMPARE(editor->captured_text(), QStringLiteral("aq가b\nz%1\nw").arg(token));
    QVERIFY(!note_picture::carries_picture(text_styles::format_at(editor->document(), 1)));

    // Deleting the picture deletes its token; undo brings both back.
    select(note, 7, 7);
    QTest::keyClick(editor, Qt::Key_Backspace);
    QCOMPARE(editor->captured_text(), QStringLiteral("aq가b\nz\nw"));
    editor->undo();
    QCOMPARE(editor->captured_text(), QStringLiteral("aq가b\nz%1\nw").arg(token));
    QCOMPARE(pictures_in(note), (QList<std::pair<int, QString>>{{6, path}}));
    // Typed changes reach the record with a delay, unlike an insertion through the note, so this
    // comparison has to wait.
    QTRY_COMPARE(record_text(f.manager), editor->captured_text());
}

void TestNotePictures::copy_and_paste_keep_pictures_inside_notes_and_give_tokens_elsewhere()
{
    Pictures files;
    const QString path = files.make(QStringLiteral("p.png"), {30, 30});
    const QString token = QStringLiteral("[IMAGE:%1]").arg(path);
    ManagerFixture f(one_note(QStringLiteral("ab%1c\nd").arg(token)));
    StickyNote *note = f.manager->open_notes.get("n");
    NoteEditor *editor = note->text_widget;
    // Makes "ab" bold, so that the copied range from 1 to 5 holds a bold "b", the picture, "c" and
    // the line break.
    select(note, 0, 2);
    note->toggle_bold();
    select(note, 1, 5);
    editor->copy();
    // Another program gets the text with the token.
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("b%1c\n").arg(token));

    // Position 6 is the end of the note, after "d". The pasted "b" lands there and the picture at
    // 7.
    select(note, 6, 6);
    editor->paste();
    QCOMPARE(editor->captured_text(), QStringLiteral("ab%1c\ndb%1c\n").arg(token));
    QCOMPARE(pictures_in(note), (QList<std::pair<int, QString>>{{2, path}, {7, path}}));
    QCOMPARE(picture_size_at(note, 7), QSize(30, 30));
    // Within the window the pasted text keeps its styles.
    QVERIFY(text_styles::format_at(editor->document(), 6).font().bold());

    // In another note the picture stays a picture, but the styles of this window do not come along.
    StickyNote *other = f.manager->create_note();
    other->text_widget->paste();
    QCOMPARE(other->text_widget->captured_text(), QStringLiteral("b%1c\n").arg(token));
    QCOMPARE(pictures_in(other), (QList<std::pair<int, QString>>{{1, path}}));
    QVERIFY(!text_styles::format_at(other->text_widget->document(), 0).font().bold());

    // Text from another program that holds a token stays text until the note is opened again.
    QApplication::clipboard()->setText(token);
    select(note, 0, 0);
    editor->paste();
    QCOMPARE(editor->captured_text().left(token.size()), token);
    QCOMPARE(pictures_in(note).size(), 2);
}

void TestNotePictures::a_picture_comes_back_at_its_place_when_the_note_is_opened_again()
{
    Pictures files;
    // The file holds a JPG under a .png name, so loading it must go by the contents and not by the
    // suffix.
    const QString path = files.make(QStringLiteral("그림.png"), {640, 480}, "JPG");
    ManagerFixture f(one_note(QStringLiteral("첫 줄\n둘째 줄")));
    StickyNote *note = f.manager->open_notes.get("n");
    select(note, 6, 6);
    dialogs::testing::queue_file(path);
    note->insert_image_dialog();
    const QString text = QStringLiteral("첫 줄\n둘째[IMAGE:%1] 줄").arg(path);
    QCOMPARE(note->text_widget->captured_text(), text);
    // The answer has to be queued before close_note(), which may ask for confirmation while it
    // runs.
    dialogs::testing::queue_answer(dialogs::Answer::Yes);
    note->close_note();
    // `note` must not be used between this line and its new assignment, because the closed window
    // may be gone by then.
    test_support::flush_deletions();
    QVERIFY(!f.manager->open_notes.get("n"));
    // Read from the store and not from the manager, which shows that closing the note wrote its
    // text out.
    QCOMPARE(test_support::field(store::load_data().notes["n"], "text"), text);

    f.manager->open_note(QStringLiteral("n"));
    note = f.manager->open_notes.get("n");
    QVERIFY(note);
    QCOMPARE(pictures_in(note), (QList<std::pair<int, QString>>{{6, path}}));
    // 640 x 480 becomes 300 x 225 again, because the token stores no size and the picture is
    // scaled anew from the file.
    QCOMPARE(picture_size_at(note, 6), QSize(300, 225));
    QCOMPARE(note->text_widget->captured_text(), text);
    QCOMPARE(record_text(f.manager), text);
}

void TestNotePictures::a_note_that_goes_away_while_its_dialog_is_open_is_left_alone_data()
{
    QTest::addColumn<bool>("color");
    QTest::newRow("the colour chooser") << true;
    QTest::newRow("the picture file dialog") << false;
}

void TestNotePictures::a_note_that_goes_away_while_its_dialog_is_open_is_left_alone()
{
    QFETCH(bool, color);
    ManagerFixture f(one_note(QStringLiteral("text")));
    StickyNote *note = f.manager->open_notes.get("n");
    select(note, 0, 4);
    // The real dialog this time; the application shuts down while it is open.
    dialogs::testing::disable();
    QString open_dialog;
    // The dialog call below blocks in its own event loop, and the timer fires inside that loop.
    // The lambda can capture locals by reference because the test function has not returned yet.
    QTimer::singleShot(300, [&] {
        if (QWidget *modal = QApplication::activeModalWidget())
            open_dialog = QString::fromUtf8(modal->metaObject()->className());
        // After this `note` may point to a destroyed window, so the rest of the test reads only
        // the fixture and its own locals.
        f.destroy();
    });
    if (color)
        note->choose_text_color();
    else
        note->insert_image_dialog();
    // This comes before the comparisons because a failing one returns from the function at once,
    // which would leave real dialogs switched on for the tests that follow.
    dialogs::testing::enable();
    // The name stays empty if no modal dialog was up when the timer fired, so this also proves
    // that the shutdown happened while one was open.
    QCOMPARE(open_dialog, color ? QStringLiteral("QColorDialog") : QStringLiteral("QFileDialog"));
    QVERIFY(!f.manager);
}

// Supplies main() and creates the QApplication that the windows, the clipboard and the dialogs
// need.
QTEST_MAIN(TestNotePictures)
#include "test_note_pictures.moc"
