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
#include <QTimer>
#include <QWindow>

using test_support::ManagerFixture;

namespace {

const QByteArray NOTE_AND_TRASH = R"({"notes": {"n1": {"title": "장보기", "text": "장보기\n우유", "color": "초록",
    "font_size": 13, "always_on_top": false, "geometry": "260x260+100+100", "updated": "2020-01-01T00:00:00"}},
    "trash": {"t1": {"title": "버린 것", "text": "버린 것", "deleted": "2020-01-01T00:00:00"}}})";

// What the open question box looked like from outside, and then the shutdown the test asks for, run from the
// event loop as the tray's "종료" and the manager's close button run it.
struct WhileOpen {
    Qt::WindowModality modality = Qt::NonModal;
    QWindow *transient_parent = nullptr;
    QString text;
};

void while_the_question_is_open(WhileOpen &seen, const std::function<void()> &shut_down)
{
    QTimer::singleShot(200, [&seen, shut_down] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            seen.modality = box->windowHandle()->modality();
            seen.transient_parent = box->windowHandle()->transientParent();
            seen.text = box->text();
        }
        shut_down();
    });
}

store::Json read_file(const test_support::DataDir &dir)
{
    return store::Json::parse(dir.read().toStdString());
}

} // namespace

// Each question holds its own window only; a shutdown that comes from elsewhere while it is open ends the
// program without an answer.
class TestQuestions : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void the_tray_quits_while_a_note_asks_and_keeps_what_was_typed();
    void the_manager_closes_while_the_trash_window_asks_and_nothing_is_deleted();
};

void TestQuestions::cleanup()
{
    dialogs::testing::enable();
    dialogs::testing::reset();
    test_support::flush_deletions();
    QVERIFY2(QApplication::topLevelWidgets().isEmpty(), "a window outlived its test");
    // The shutdown asked every event loop to end; an application loop run once clears that for the next test.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

void TestQuestions::the_tray_quits_while_a_note_asks_and_keeps_what_was_typed()
{
    ManagerFixture f(NOTE_AND_TRASH);
    dialogs::testing::disable();
    StickyNote *note = f.manager->open_notes.get("n1");
    note->text_widget->setFocus();
    note->text_widget->moveCursor(QTextCursor::End);
    // Typed just before asking: its write is still waiting for the save delay when the shutdown comes.
    test_support::type_text(note->text_widget, QStringLiteral("!"));
    WhileOpen seen;
    while_the_question_is_open(seen, [&f] { f.manager->quit_app(); });
    const QPointer<StickyNote> alive(note);
    note->close_note();

    QCOMPARE(seen.modality, Qt::WindowModal);
    QVERIFY(seen.transient_parent == note->windowHandle());
    QVERIFY(seen.text.startsWith(QStringLiteral("이 메모를 닫으시겠습니까?")));
    // No answer was taken: the note was neither hidden as "예" nor trashed as "아니오", and it goes with the manager.
    QVERIFY(alive);
    QVERIFY(!note->isVisible());
    QVERIFY(!f.manager->isVisible());
    const store::Json file = read_file(f.dir);
    QCOMPARE(QString::fromStdString(file["notes"]["n1"]["text"].get<std::string>()), QStringLiteral("장보기\n우유!"));
    QVERIFY(!file["trash"].contains("n1"));
    f.destroy();
    QVERIFY(!alive);
}

void TestQuestions::the_manager_closes_while_the_trash_window_asks_and_nothing_is_deleted()
{
    ManagerFixture f(NOTE_AND_TRASH);
    dialogs::testing::disable();
    const QWidgetList before = QApplication::topLevelWidgets();
    f.manager->show_trash();
    TrashWindow *trash = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *t = qobject_cast<TrashWindow *>(w); t && !before.contains(w))
            trash = t;
    }
    QVERIFY(trash);
    WhileOpen seen;
    while_the_question_is_open(seen, [&f] { f.manager->close(); });
    trash->empty_trash();

    QCOMPARE(seen.modality, Qt::WindowModal);
    QVERIFY(seen.transient_parent == trash->windowHandle());
    QCOMPARE(seen.text, QStringLiteral("휴지통의 모든 메모를 완전히 삭제하시겠습니까?\n복원할 수 없습니다."));
    QVERIFY(!f.manager->isVisible());
    const store::Json file = read_file(f.dir);
    QVERIFY(file["trash"].contains("t1"));
    QVERIFY(file["notes"].contains("n1"));
    QVERIFY(!trash->isVisible());
}

QTEST_MAIN(TestQuestions)
#include "test_questions.moc"
