/*
 * Feeds scripted input method events to two line edits in turn, with the echo filter installed on
 * the application, and compares the text they end up with. The rows set the single repeated commit
 * that must be swallowed against look-alikes that must stay.
 */
#include "widgets/input_method.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>

// One input method event: "p:<text>" shows a composition ("p:" hides it), "c:<text>" commits text and ends any
// composition.
Q_DECLARE_METATYPE(QStringList)

class TestInputMethod : public QObject {
    Q_OBJECT

private slots:
    void a_reset_echo_is_dropped_and_real_typing_kept_data();
    void a_reset_echo_is_dropped_and_real_typing_kept();
};

void TestInputMethod::a_reset_echo_is_dropped_and_real_typing_kept_data()
{
    QTest::addColumn<QStringList>("first");
    QTest::addColumn<QStringList>("second");
    QTest::addColumn<QString>("expected");
    // The widget that had the focus gets the composition and its commit; the next one gets what follows.
    QTest::newRow("the syllable committed again after a reset reaches no widget")
        << QStringList{"p:ㄱ", "p:간", "p:", "c:가", "p:나", "p:낟", "p:", "c:나", "p:다", "c:다"}
        << QStringList{"p:", "c:다", "p:"} << "가나다|";
    // The new composition between the two commits marks the second as real typing.
    QTest::newRow("a syllable typed anew after a commit is kept")
        << QStringList{"p:다", "c:다"} << QStringList{"p:ㄷ", "p:다", "c:다"} << "다|다";
    QTest::newRow("a commit that follows no composition is kept however often it comes")
        << QStringList{"c:，", "c:，"} << QStringList{"c:，"} << "，，|，";
    // The composition was "de" but the commit was "的", so the repeat is kept.
    QTest::newRow("a commit of other text than the composition arms nothing")
        << QStringList{"p:de", "c:的"} << QStringList{"c:的"} << "的|的";
    QTest::newRow("only one copy is dropped")
        << QStringList{"p:다", "c:다"} << QStringList{"c:다", "c:다"} << "다|다";
}

void TestInputMethod::a_reset_echo_is_dropped_and_real_typing_kept()
{
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    QFETCH(QString, expected);
    input_method::ResetEchoFilter filter;
    // On the application the filter sees events for both edits, so it can link a commit in one to
    // a repeat in the other.
    qApp->installEventFilter(&filter);
    QLineEdit a;
    QLineEdit b;
    const auto send = [](QLineEdit &edit, const QStringList &events) {
        for (const QString &e : events) {
            // A commit event carries an empty composition, which also ends the one being shown.
            QInputMethodEvent event(e.startsWith("p:") ? e.mid(2) : QString(), {});
            if (e.startsWith("c:"))
                event.setCommitString(e.mid(2));
            QApplication::sendEvent(&edit, &event);
        }
    };
    send(a, first);
    send(b, second);
    qApp->removeEventFilter(&filter);
    // text() leaves out an unfinished composition, so only committed text counts; the bar shows
    // which edit received it.
    QCOMPARE(a.text() + "|" + b.text(), expected);
}

QTEST_MAIN(TestInputMethod)
#include "test_input_method.moc"
