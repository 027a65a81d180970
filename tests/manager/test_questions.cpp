#include "harness.h"
#include "manager/manager_window.h"
#include "manager/trash_window.h"
#include "note/note_editor.h"
#include "note/sticky_note.h"
#include "store/data_file.h"
#include "widgets/dialogs.h"
#include "widgets/flat_button.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTextCursor>
#include <QPointer>
#include <QTimer>
#include <QWindow>

using test_support::ManagerFixture;

namespace {

const QByteArray TWO_NOTES_AND_TRASH = R"({"notes": {
    "n1": {"title": "장보기", "text": "장보기\n우유", "geometry": "260x260+100+100", "updated": "2020-01-01T00:00:00"},
    "n2": {"title": "회의", "text": "회의", "geometry": "260x260+400+100", "updated": "2020-01-01T00:00:00"}},
    "trash": {"t1": {"title": "버린 것", "text": "버린 것", "deleted": "2020-01-01T00:00:00"}}})";

QMessageBox *question_of(QWidget *window)
{
    QMessageBox *box = window->findChild<QMessageBox *>();
    return box && box->isVisible() ? box : nullptr;
}

void check_it_belongs_to(QMessageBox *box, QWidget *window)
{
    QVERIFY(box);
    QCOMPARE(box->windowHandle()->modality(), Qt::WindowModal);
    QVERIFY(box->windowHandle()->transientParent() == window->windowHandle());
}

store::Json read_file(const test_support::DataDir &dir)
{
    return store::Json::parse(dir.read().toStdString());
}

} // namespace

// Each question holds its own window only and waits for its answer without holding up anything else: the other
// windows go on, and a shutdown from elsewhere ends the program without an answer.
class TestQuestions : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void two_notes_ask_at_once_and_each_answer_acts_at_once();
    void the_tray_quits_while_a_note_asks_and_keeps_what_was_typed();
    void the_manager_closes_while_the_trash_window_asks_and_nothing_is_deleted();
};

void TestQuestions::cleanup()
{
    dialogs::testing::enable();
    dialogs::testing::reset();
    test_support::flush_deletions();
    QVERIFY2(QApplication::topLevelWidgets().isEmpty(), "a window outlived its test");
    // A shutdown asks every event loop to end; an application loop run once clears that for the next test.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

void TestQuestions::two_notes_ask_at_once_and_each_answer_acts_at_once()
{
    ManagerFixture f(TWO_NOTES_AND_TRASH);
    dialogs::testing::disable();
    StickyNote *first = f.manager->open_notes.get("n1");
    StickyNote *second = f.manager->open_notes.get("n2");
    first->close_note();
    second->close_note();
    QMessageBox *first_question = question_of(first);
    check_it_belongs_to(first_question, first);
    QMessageBox *second_question = question_of(second);
    check_it_belongs_to(second_question, second);
    QCOMPARE(first_question->text().section(u'\n', 0, 0), QStringLiteral("이 메모를 닫으시겠습니까?"));

    // "예" to the first hides it while the second still asks.
    const QPointer<StickyNote> first_alive(first);
    QTest::mouseClick(first_question->button(QMessageBox::Yes), Qt::LeftButton);
    QTRY_VERIFY(!first_alive);
    QVERIFY(!f.manager->open_notes.contains(QStringLiteral("n1")));
    QVERIFY(f.manager->notes_data.contains("n1"));
    QVERIFY(question_of(second));
    // "아니오" to the second moves it to the trash.
    QTest::mouseClick(question_of(second)->button(QMessageBox::No), Qt::LeftButton);
    QTRY_VERIFY(f.manager->trash_data.contains("n2"));
    QVERIFY(!f.manager->notes_data.contains("n2"));
}

void TestQuestions::the_tray_quits_while_a_note_asks_and_keeps_what_was_typed()
{
    ManagerFixture f(TWO_NOTES_AND_TRASH);
    dialogs::testing::disable();
    StickyNote *note = f.manager->open_notes.get("n1");
    note->text_widget->setFocus();
    note->text_widget->moveCursor(QTextCursor::End);
    // Typed just before asking: its write is still waiting for the save delay when the shutdown comes.
    test_support::type_text(note->text_widget, QStringLiteral("!"));
    const QPointer<StickyNote> alive(note);
    note->close_note();
    check_it_belongs_to(question_of(note), note);

    f.manager->quit_app();
    QTRY_VERIFY(!alive);
    QVERIFY(!f.manager->isVisible());
    // No answer was taken: the note was neither hidden as "예" nor trashed as "아니오", and its text is written.
    const store::Json file = read_file(f.dir);
    QCOMPARE(QString::fromStdString(file["notes"]["n1"]["text"].get<std::string>()), QStringLiteral("장보기\n우유!"));
    QVERIFY(!file["trash"].contains("n1"));
}

void TestQuestions::the_manager_closes_while_the_trash_window_asks_and_nothing_is_deleted()
{
    ManagerFixture f(TWO_NOTES_AND_TRASH);
    dialogs::testing::disable();
    const QWidgetList before = QApplication::topLevelWidgets();
    f.manager->show_trash();
    TrashWindow *trash = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *t = qobject_cast<TrashWindow *>(w); t && !before.contains(w))
            trash = t;
    }
    QVERIFY(trash);
    const QPointer<TrashWindow> alive(trash);
    trash->empty_trash();
    QMessageBox *question = question_of(trash);
    check_it_belongs_to(question, trash);
    QCOMPARE(question->text(), QStringLiteral("휴지통의 모든 메모를 완전히 삭제하시겠습니까?\n복원할 수 없습니다."));

    f.manager->close();
    QTRY_VERIFY(!alive);
    QVERIFY(!f.manager->isVisible());
    const store::Json file = read_file(f.dir);
    QVERIFY(file["trash"].contains("t1"));
    QVERIFY(file["notes"].contains("n1"));
}

QTEST_MAIN(TestQuestions)
#include "test_questions.moc"
