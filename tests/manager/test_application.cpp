/*
 * Checks two steps of start-up: app::choose_platform(), which settles QT_QPA_PLATFORM from the
 * session's environment variables, and app::configure(), after which text must come out in the
 * expected fonts. The platform cases are rows of a data table, which Qt Test feeds one at a time
 * to the slot named like the table without "_data". The font tests look at the faces Qt really
 * picked, and are skipped where the fonts they need are not installed.
 */
#include "manager/application.h"
#include "widgets/fonts.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <QTest>

class TestApplication : public QObject {
    Q_OBJECT

private slots:
    void a_wayland_session_runs_on_xwayland_unless_a_platform_was_chosen_data();
    void a_wayland_session_runs_on_xwayland_unless_a_platform_was_chosen();
    void korean_text_asked_for_in_malgun_gothic_comes_out_in_a_korean_face();
    void the_controls_write_letters_in_the_korean_face_and_symbols_in_the_outline_symbol_font();
};

namespace {
// The lists in the data table follow this order and are matched to it by index, so a change here
// needs the same change in every row and in the loops that count to four.
const char *const VARIABLES[] = {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "DISPLAY"};
}

void TestApplication::a_wayland_session_runs_on_xwayland_unless_a_platform_was_chosen_data()
{
    // Values of QT_QPA_PLATFORM, WAYLAND_DISPLAY, XDG_SESSION_TYPE and DISPLAY ("-" for unset), then the
    // platform afterwards.
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("platform");
    QTest::newRow("a Wayland display with XWayland runs on xcb") << QStringList{"-", "wayland-0", "-", ":0"} << "xcb";
    QTest::newRow("a session that says wayland runs on xcb") << QStringList{"-", "-", "wayland", ":0"} << "xcb";
    QTest::newRow("an explicit choice is kept") << QStringList{"wayland", "wayland-0", "wayland", ":0"} << "wayland";
    QTest::newRow("without XWayland nothing is forced") << QStringList{"-", "wayland-0", "wayland", "-"} << "-";
    QTest::newRow("an X session is left to the default") << QStringList{"-", "-", "x11", ":0"} << "-";
}

void TestApplication::a_wayland_session_runs_on_xwayland_unless_a_platform_was_chosen()
{
    QFETCH(QStringList, environment);
    QFETCH(QString, platform);
    QList<QByteArray> saved;
    for (int i = 0; i < 4; ++i) {
        saved << qgetenv(VARIABLES[i]);
        if (environment[i] == QLatin1String("-"))
            qunsetenv(VARIABLES[i]);
        else
            qputenv(VARIABLES[i], environment[i].toUtf8());
    }
    app::choose_platform();
    // Read before the loop below puts the old value back. The comparison waits until after that
    // loop, because a failing QCOMPARE returns at once and would leave the changed environment to
    // later tests.
    const QString chosen = qEnvironmentVariableIsSet("QT_QPA_PLATFORM") ? qEnvironmentVariable("QT_QPA_PLATFORM")
                                                                        : QStringLiteral("-");
    for (int i = 0; i < 4; ++i) {
        // qgetenv() gives a null array for an unset variable and an empty one for a variable set
        // to nothing, so each is restored as it was.
        if (saved[i].isNull())
            qunsetenv(VARIABLES[i]);
        else
            qputenv(VARIABLES[i], saved[i]);
    }
    QCOMPARE(chosen, platform);
}

void TestApplication::korean_text_asked_for_in_malgun_gothic_comes_out_in_a_korean_face()
{
    if (!QFontDatabase::families().contains(QStringLiteral("NanumGothic")))
        QSKIP("NanumGothic (fonts-nanum) is not installed");
    app::configure(*qApp);
    const QFont font(QStringLiteral("맑은 고딕"), 11);
    // QFontInfo tells which family was matched, whereas QFont::family() would only repeat the one
    // asked for.
    QCOMPARE(QFontInfo(font).family(), QStringLiteral("NanumGothic"));
    const QFontMetrics metrics(font);
    // The range covers the literal's closing zero as well, which the test on c skips along with
    // the spaces.
    for (const char32_t c : U"메모 휴지통 가나다")
        if (c && c != U' ')
            QVERIFY2(metrics.inFontUcs4(c), "a Hangul syllable without a glyph in the face chosen");
}

void TestApplication::the_controls_write_letters_in_the_korean_face_and_symbols_in_the_outline_symbol_font()
{
    const QStringList installed = QFontDatabase::families();
    if (!installed.contains(QStringLiteral("NanumGothic")) || !installed.contains(QStringLiteral("Symbola")))
        QSKIP("NanumGothic (fonts-nanum) or Symbola (fonts-symbola) is not installed");
    app::configure(*qApp);
    // Lays the text out as one line and lists the face of each glyph run. A fallback to another
    // font shows up as a different name or a further entry, so comparing with a one-entry list
    // proves that a single run drew it all.
    const auto face_of = [](const QString &text) {
        QTextLayout layout(text, ui::font(9));
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        QStringList families;
        for (const QGlyphRun &run : layout.glyphRuns())
            families << run.rawFont().familyName().toLower();
        return families;
    };
    QCOMPARE(face_of(QStringLiteral("Tolvik")), QStringList{QStringLiteral("nanumgothic")});
    QCOMPARE(face_of(QStringLiteral("메모")), QStringList{QStringLiteral("nanumgothic")});
    QCOMPARE(face_of(QStringLiteral("📌")), QStringList{QStringLiteral("symbola")});
}

QTEST_MAIN(TestApplication)
#include "test_application.moc"
