/*
 * Checks that a syllable still being composed by an input method is neither lost nor stored twice
 * when its note goes away. The tests open a stored note, focus it, send a composition to its
 * editor and then hide, close or destroy the note. The first test commits the syllable in the
 * middle of the destruction, through an event filter, and expects no trace of it in the record or
 * the trash; the second expects it in the record and in the file. Qt Test runs a function ending
 * in _data first, then its partner once per row.
 */
#include "harness.h"
#include "manager/manager_window.h"
#include "note/note_editor.h"
#include "note/sticky_note.h"
#include "store/data_file.h"
#include "widgets/dialogs.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QPointer>
#include <QTest>
#include <QTextCursor>

using test_support::field;
using test_support::ManagerFixture;

namespace {

// Title and text are equal here, so a replacement in this string has to name the key to change the
// text alone.
const QByteArray TWO_SYLLABLES = R"({"notes": {"n": {"title": "가나", "text": "가나", "color": "노랑",
    "font_size": 13, "always_on_top": false, "geometry": "260x260+100+100", "updated": "2026-01-01T00:00:00"}}})";

store::Json record_of(ManagerWindow *manager, const char *id)
{
    const auto it = manager->notes_data.find(id);
    return it == manager->notes_data.end() ? store::Json() : *it;
}

// The syllable an input method is composing: shown in the editor, not yet in its document.
void compose(StickyNote *note, const QString &syllable)
{
    // Preedit text without a commit string. sendEvent delivers it before returning, so the
    // composition stands when the caller goes on.
    QInputMethodEvent event(syllable, {});
    QApplication::sendEvent(note->text_widget, &event);
}

// The note, focused for typing with its cursor at the end of its text; null when it did not take the focus.
StickyNote *focused_note(ManagerFixture &f, const char *id)
{
    StickyNote *note = f.manager->open_notes.get(id);
    note->activateWindow();
    note->text_widget->setFocus();
    note->text_widget->moveCursor(QTextCursor::End);
    // The wait runs the event loop, so hasFocus() has to be asked after it, once the activation
    // has had its chance to arrive.
    return QTest::qWaitForWindowActive(note) && note->text_widget->hasFocus() ? note : nullptr;
}

// An input method that commits what it was composing as the focus leaves the editor, as fcitx5 does, and as
// any input method may whatever the reason the focus goes.
class CommitOnFocusLoss : public QObject {
public:
    CommitOnFocusLoss(QWidget *editor, QString text)
        : editor(editor)
        , text(std::move(text))
    {
        editor->installEventFilter(this);
    }
    QWidget *const editor;
    const QString text;
    bool committed = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const bool leaving = event->type() == QEvent::FocusAboutToChange || event->type() == QEvent::FocusOut;
        // One loss of focus can bring both event types. The flag is set before the commit is sent,
        // so FocusAboutToChange commits and the FocusOut after it adds no second syllable.
        if (watched == editor && leaving && !committed) {
            committed = true;
            QInputMethodEvent commit;
            commit.setCommitString(text);
            QApplication::sendEvent(editor, &commit);
        }
        // The editor still receives the focus event itself, after the commit.
        return false;
    }
};

} // namespace

class TestNoteComposition : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void a_commit_while_the_note_is_destroyed_reaches_only_the_editor_data();
    void a_commit_while_the_note_is_destroyed_reaches_only_the_editor();
    void the_composing_syllable_is_stored_once_on_every_way_a_note_goes_data();
    void the_composing_syllable_is_stored_once_on_every_way_a_note_goes();
};

void TestNoteComposition::cleanup()
{
    dialogs::testing::reset();
    // Windows waiting for their deferred deletion still count as top-level widgets, so they are
    // flushed before the check.
    test_support::flush_deletions();
    QVERIFY2(QApplication::topLevelWidgets().isEmpty(), "a window outlived its test");
}

void TestNoteComposition::a_commit_while_the_note_is_destroyed_reaches_only_the_editor_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("deleted from the list") << "list";
    QTest::newRow("deleted by itself") << "delete";
    QTest::newRow("destroyed with the manager") << "manager";
}

void TestNoteComposition::a_commit_while_the_note_is_destroyed_reaches_only_the_editor()
{
    QFETCH(QString, how);
    ManagerFixture f(TWO_SYLLABLES);
    StickyNote *note = focused_note(f, "n");
    QVERIFY(note);
    compose(note, QStringLiteral("다"));
    CommitOnFocusLoss input_method(note->text_widget, QStringLiteral("다"));
    const QPointer<QWidget> editor(note->text_widget);
    const store::Json before = record_of(f.manager, "n");
    if (how == "list") {
        f.manager->delete_note("n");
        QCOMPARE(field(f.manager->trash_data.at("n"), "text"), QStringLiteral("가나"));
    } else if (how == "delete") {
        f.manager->open_notes.remove("n");
        delete note;
        // The whole record is compared, so a save that changed nothing but the time stamp would
        // fail here too.
        QVERIFY(record_of(f.manager, "n") == before);
    } else {
        f.destroy();
    }
    QVERIFY(editor.isNull());
    // Proves that the commit came during the destruction; without this check a row could pass
    // without having tested anything.
    QVERIFY(input_method.committed);
    // Nothing the note had started may run for it afterwards.
    QTest::qWait(50);
}

void TestNoteComposition::the_composing_syllable_is_stored_once_on_every_way_a_note_goes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QString>("stored");
    QTest::newRow("Ctrl+W hides the note") << "가나" << "ctrl+w" << false << "가나다";
    QTest::newRow("the close question answered yes") << "가나" << "close" << true << "가나다";
    // The stored text is empty, so the question appears only if the composed syllable counts as
    // content.
    QTest::newRow("a note holding only the composition is asked about, not trashed")
        << "" << "close" << true << "다";
    QTest::newRow("hiding every note from the manager") << "가나" << "hide all" << false << "가나다";
    QTest::newRow("closing the manager") << "가나" << "quit" << false << "가나다";
}

void TestNoteComposition::the_composing_syllable_is_stored_once_on_every_way_a_note_goes()
{
    QFETCH(QString, text);
    QFETCH(QString, how);
    QFETCH(bool, asked);
    QFETCH(QString, stored);
    // The key is part of the pattern, so the title keeps its two syllables while the text becomes
    // that of the row.
    ManagerFixture f(QByteArray(TWO_SYLLABLES).replace("\"text\": \"가나\"", "\"text\": \"" + text.toUtf8() + "\""));
    StickyNote *note = focused_note(f, "n");
    QVERIFY(note);
    compose(note, QStringLiteral("다"));
    // Queued in every row, also where no question is expected; the count of shown dialogs below
    // tells the rows apart.
    dialogs::testing::queue_answer(dialogs::Answer::Yes);
    if (how == "ctrl+w")
        QTest::keyClick(note->text_widget, Qt::Key_W, Qt::ControlModifier);
    else if (how == "close")
        note->close_note();
    else if (how == "hide all")
        f.manager->hide_all_notes();
    else
        f.manager->on_manager_close();
    QCOMPARE(dialogs::testing::shown().size(), asked ? 1 : 0);
    QVERIFY(!f.manager->open_notes.contains("n"));
    QVERIFY(!f.manager->trash_data.contains("n"));
    QCOMPARE(field(record_of(f.manager, "n"), "text"), stored);
    test_support::flush_deletions();
    QTest::qWait(50);
    // As written to the file, once.
    const store::Json file = store::Json::parse(f.dir.read().toStdString());
    // A syllable taken in twice would read 가나다다 here, a lost one 가나.
    QCOMPARE(field(file["notes"]["n"], "text"), stored);
}

QTEST_MAIN(TestNoteComposition)
#include "test_note_composition.moc"
