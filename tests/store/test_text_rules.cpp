/*
 * Checks the text rules behind a note's title and the cutting of text. derive_title is fed a table
 * of texts: it strips white space, takes the first line and keeps at most 20 code points, or gives
 * a default title when nothing is left. The other tests call strip_text and left_code_points
 * directly to pin down what counts as white space and what counts as one character.
 */
#include "store/text_rules.h"

#include <QTest>

using namespace store;

class TestTextRules : public QObject {
    Q_OBJECT

private slots:
    void titles_data();
    void titles();
    void stripping_uses_the_full_set_of_white_space();
    void cutting_never_splits_a_surrogate_pair();
};

void TestTextRules::titles_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    QTest::newRow("blank text") << "" << "새 메모";
    QTest::newRow("only spaces and line breaks") << "  \n\t \r\n  " << "새 메모";
    // Stripping comes before the line is taken: the leading line feeds and spaces go, and the two
    // spaces after word stay because second follows them.
    QTest::newRow("first line of the stripped text keeps its trailing spaces")
        << "\n\n  word  \nsecond" << "word  ";
    QTest::newRow("25 code points give the first 20") << "abcdefghijklmnopqrstuvwxy" << "abcdefghijklmnopqrst";
    QTest::newRow("hangul counts per syllable") << "가나다라마바사아자차카타파하가나다라마바사" << "가나다라마바사아자차카타파하가나다라마바";
    // Each emoji takes two UTF-16 units, so the title of 20 is 40 units long; counting units would
    // give 10.
    QTest::newRow("emoji count as one code point each") << QString::fromUtf8("📌📌📌📌📌📌📌📌📌📌📌📌📌📌📌📌📌📌📌📌📌📌")
                                                        << QString::fromUtf8("📌📌📌📌📌📌📌📌📌📌📌📌📌📌📌📌📌📌📌📌");
    QTest::newRow("carriage return ends the line") << "one\rtwo" << "one";
    QTest::newRow("vertical tab ends the line") << "one\vtwo" << "one";
    QTest::newRow("form feed ends the line") << "one\ftwo" << "one";
    QTest::newRow("U+001C ends the line") << QString("one") + QChar(0x1C) + "two" << "one";
    QTest::newRow("U+001D ends the line") << QString("one") + QChar(0x1D) + "two" << "one";
    QTest::newRow("U+001E ends the line") << QString("one") + QChar(0x1E) + "two" << "one";
    QTest::newRow("U+0085 ends the line") << QString("one") + QChar(0x85) + "two" << "one";
    QTest::newRow("U+2028 ends the line") << QString("one") + QChar(0x2028) + "two" << "one";
    QTest::newRow("U+2029 ends the line") << QString("one") + QChar(0x2029) + "two" << "one";
    QTest::newRow("U+001F is white space but no line boundary") << QString("a") + QChar(0x1F) + "b" << QString("a") + QChar(0x1F) + "b";
    QTest::newRow("a tab inside the line stays") << "a\tb\nc" << "a\tb";
    QTest::newRow("an image token is text") << "[IMAGE:/tmp/a.png]\nrest" << "[IMAGE:/tmp/a.png]";
}

void TestTextRules::titles()
{
    QFETCH(QString, text);
    QFETCH(QString, title);
    QCOMPARE(derive_title(text), title);
}

void TestTextRules::stripping_uses_the_full_set_of_white_space()
{
    // Starting from a QString makes each + join text; the space inside the middle part must
    // survive.
    const QString spaces = QString(QChar(0x1C)) + QChar(0x85) + QChar(0xA0) + QChar(0x3000) + QChar(0x2009) + " \t";
    QCOMPARE(strip_text(spaces + "가 나" + spaces), QStringLiteral("가 나"));
    // Zero-width space is not white space.
    QCOMPARE(strip_text(QString(QChar(0x200B)) + "x"), QString(QChar(0x200B)) + "x");
}

void TestTextRules::cutting_never_splits_a_surrogate_pair()
{
    // Three code points in four units: cutting at 2 must return three units, not a and half a
    // pair.
    const QString text = QStringLiteral("a") + QString::fromUtf8("😀") + QStringLiteral("b");
    QCOMPARE(left_code_points(text, 1), QStringLiteral("a"));
    QCOMPARE(left_code_points(text, 2), QStringLiteral("a") + QString::fromUtf8("😀"));
    QCOMPARE(left_code_points(text, 10), text);
}

QTEST_GUILESS_MAIN(TestTextRules)
#include "test_text_rules.moc"
