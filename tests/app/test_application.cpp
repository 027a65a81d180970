/*
 * Exercises what the application sets up at start: the Qt platform taken from the environment, the
 * fonts behind its texts, whether glyphs are hinted, and how the heap behaves as notes are
 * recoloured and reopened. Tests that need the configured fonts call app::configure themselves, so
 * they can be run alone. The rest hand their input straight to one function and compare its
 * answer. Environment variables, font substitutes and the fontconfig configuration belong to the
 * whole process, so a test that changes them puts them back before the next one starts. Tests that
 * need fonts or a library the machine may lack skip themselves.
 */
#include "harness.h"
#include "app/application.h"
#include "manager/manager_window.h"
#include "note/note_editor.h"
#include "note/sticky_note.h"
#include "widgets/fonts.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QRawFont>
#include <QScopeGuard>
#include <QTextLayout>
#include <QTest>

#include <malloc.h>
#ifdef TOLVIK_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif
#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer's run-time library; its header is not installed with the compiler.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

// Qt Test runs the private slots one after another in one process. A slot ending in _data is not a
// test itself: it fills the table from which its namesake is run once per row.
class TestApplication : public QObject {
    Q_OBJECT

private slots:
    void a_wayland_session_runs_on_xwayland_unless_a_platform_was_chosen_data();
    void a_wayland_session_runs_on_xwayland_unless_a_platform_was_chosen();
    void korean_text_asked_for_in_malgun_gothic_comes_out_in_a_korean_face();
    void the_controls_write_letters_in_the_korean_face_and_symbols_in_the_outline_symbol_font();
    void the_controls_font_follows_a_change_of_the_korean_substitutes();
    void every_window_draws_with_the_hinting_of_its_faces();
    void fontconfig_rules_that_turn_hinting_off_are_followed_data();
    void fontconfig_rules_that_turn_hinting_off_are_followed();
    void x_resources_that_turn_hinting_off_are_followed_data();
    void x_resources_that_turn_hinting_off_are_followed();
    void recolouring_and_reopening_notes_for_long_leaves_the_heap_where_it_was();
};

namespace {
// Bytes in blocks handed out and not yet freed. Memory the allocator keeps for reuse after a free
// is not counted, so growth between two calls means blocks that are still held.
std::size_t heap_in_use()
{
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's allocator leaves the C library's figures empty.
    return __sanitizer_get_current_allocated_bytes();
#else
    return ::mallinfo2().uordblks;
#endif
}

// In the order of the values in a row's environment list: the test pairs the two by index, so a
// change here needs the same change in the rows.
const char *const VARIABLES[] = {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "DISPLAY"};
}

void TestApplication::a_wayland_session_runs_on_xwayland_unless_a_platform_was_chosen_data()
{
    // Values of QT_QPA_PLATFORM, WAYLAND_DISPLAY, XDG_SESSION_TYPE and DISPLAY ("-" for unset), then the
    // platform afterwards.
    QTest::addColumn<QStringList>("environment");
    // Here too "-" means unset, so a row can expect that no platform was forced.
    QTest::addColumn<QString>("platform");
    QTest::newRow("a Wayland display with XWayland runs on xcb") << QStringList{"-", "wayland-0", "-", ":0"} << "xcb";
    QTest::newRow("a session that says wayland runs on xcb") << QStringList{"-", "-", "wayland", ":0"} << "xcb";
    QTest::newRow("an explicit choice is kept") << QStringList{"wayland", "wayland-0", "wayland", ":0"} << "wayland";
    QTest::newRow("without XWayland nothing is forced") << QStringList{"-", "wayland-0", "wayland", "-"} << "-";
    QTest::newRow("an X session is left to the default") << QStringList{"-", "-", "x11", ":0"} << "-";
}

void TestApplication::a_wayland_session_runs_on_xwayland_unless_a_platform_was_chosen()
{
    // The application object already exists and has its platform, so changing these variables
    // affects what choose_platform reads and not the running test.
    QFETCH(QStringList, environment);
    QFETCH(QString, platform);
    QList<QByteArray> saved;
    for (int i = 0; i < 4; ++i) {
        // qgetenv gives a null array for an unset variable and an empty, non-null one for a
        // variable set to nothing. The restoring loop relies on this to unset the former and set
        // the latter.
        saved << qgetenv(VARIABLES[i]);
        if (environment[i] == QLatin1String("-"))
            qunsetenv(VARIABLES[i]);
        else
            qputenv(VARIABLES[i], environment[i].toUtf8());
    }
    app::choose_platform();
    const QString chosen = qEnvironmentVariableIsSet("QT_QPA_PLATFORM") ? qEnvironmentVariable("QT_QPA_PLATFORM")
                                                                        : QStringLiteral("-");
    // Restored before the comparison, because a failing QCOMPARE returns at once and would leave
    // the row's environment to the tests that follow.
    for (int i = 0; i < 4; ++i) {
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
    // QFontInfo names the face that was really matched, whereas QFont::family would just repeat
    // the name asked for.
    QCOMPARE(QFontInfo(font).family(), QStringLiteral("NanumGothic"));
    const QFontMetrics metrics(font);
    // The range over a string literal includes its terminating zero, hence the test of `c` beside
    // the one for the space.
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
    // Lays the text out and lists the face of each glyph run. A text drawn from two faces gives at
    // least two runs, so equality with a list of one name shows that a single face supplied the
    // whole text. Without a created line the layout would have no runs to report. Names are
    // lowered so that their case does not matter.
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
    // The pin is outside the Korean face, so this covers the fallback to a later family of the
    // same font.
    QCOMPARE(face_of(QStringLiteral("📌")), QStringList{QStringLiteral("symbola")});
}

void TestApplication::the_controls_font_follows_a_change_of_the_korean_substitutes()
{
    const QString face = QStringLiteral("맑은 고딕");
    const QStringList configured = QFont::substitutes(face);
    // The substitutes are shared by the whole process. The guard puts them back even when a
    // comparison fails and leaves the test early.
    const auto restore = qScopeGuard([&] {
        QFont::removeSubstitutions(face);
        QFont::insertSubstitutions(face, configured);
    });
    // The list expected of ui::font: the face asked for, its substitutes in their order, then the
    // symbol font last, so that letters are looked up in the text faces first.
    const auto families_with = [&](const QStringList &substitutes) {
        return QStringList{face} + substitutes + QStringList{QStringLiteral("Symbola")};
    };
    QFont::removeSubstitutions(face);
    QFont::insertSubstitution(face, QStringLiteral("Alpha Sans"));
    // Read back from QFont rather than repeated as a literal, so the comparison holds in whatever
    // form QFont stores the name.
    const QStringList one = QFont::substitutes(face);
    QCOMPARE(one.size(), 1);
    QCOMPARE(ui::font(9).families(), families_with(one));
    QVERIFY(ui::font(9, true).bold());
    QVERIFY(!ui::font(9).bold());
    // Added after ui::font(9) was already asked for with one substitute: a font remembered from
    // then and handed out again would lack the second name and fail below.
    QFont::insertSubstitution(face, QStringLiteral("Beta Sans"));
    const QStringList two = QFont::substitutes(face);
    QCOMPARE(two.size(), 2);
    QCOMPARE(ui::font(9).families(), families_with(two));
    // Another size after the change must carry the same families and differ in size alone.
    QCOMPARE(ui::font(12).pointSize(), 12);
    QCOMPARE(ui::font(12).families(), ui::font(9).families());
}

// Left to the auto-hinter, each face first has a hundred sample glyphs from all over its file loaded: a font made
// here without the hinting would bring that back for its face, and keep some 2 MB of the file resident.
void TestApplication::every_window_draws_with_the_hinting_of_its_faces()
{
    app::configure(*qApp);
    test_support::ManagerFixture f(R"({"notes": {"n": {"title": "메모", "text": "메모", "geometry": "260x260+100+100"}}})");
    StickyNote *note = f.manager->open_notes.get(QStringLiteral("n"));
    QVERIFY(note);
    // findChildren searches all levels below a window but leaves out the window itself, so the two
    // windows are listed first.
    QList<QWidget *> widgets{f.manager, note};
    widgets += f.manager->findChildren<QWidget *>();
    widgets += note->findChildren<QWidget *>();
    for (const QWidget *widget : std::as_const(widgets))
        QVERIFY2(widget->font().hintingPreference() == QFont::PreferFullHinting, widget->metaObject()->className());
    QCOMPARE(ui::font(10, true).hintingPreference(), QFont::PreferFullHinting);
    // The editor lays its text out in the document's own default font.
    QCOMPARE(note->text_widget->document()->defaultFont().hintingPreference(), QFont::PreferFullHinting);
}

// A desktop that turns hinting off has every program draw unhinted glyphs; this one must not hint them alone.
void TestApplication::fontconfig_rules_that_turn_hinting_off_are_followed_data()
{
    QTest::addColumn<QByteArray>("rules");
    QTest::addColumn<bool>("off");
    // The base for rows that add a second rule: it settles a style that leaves hinting on, so the
    // outcome depends on the added rule and not on the system's configuration.
    const QByteArray slight = "<match target='pattern'><edit name='hintstyle' mode='assign'><const>hintslight</const>"
                              "</edit></match>";
    QTest::newRow("no hinting style") << QByteArray("<match target='pattern'><edit name='hintstyle' mode='assign'>"
                                                    "<const>hintnone</const></edit></match>")
                                      << true;
    // As a user's fonts.conf usually says it, for the matched face: a pattern rule for this flag never reaches it.
    QTest::newRow("hinting off") << QByteArray("<match target='font'><edit name='hinting' mode='assign'>"
                                               "<bool>false</bool></edit></match>")
                                 << true;
    // Rules for the matched font are applied after those for the pattern, so hintnone replaces the
    // slight style set before it.
    QTest::newRow("a rule for the matched face") << slight + "<match target='font'><edit name='hintstyle' "
                                                             "mode='assign'><const>hintnone</const></edit></match>"
                                                 << true;
    QTest::newRow("slight") << slight << false;
    QTest::newRow("full") << QByteArray("<match target='pattern'><edit name='hintstyle' mode='assign'>"
                                        "<const>hintfull</const></edit></match>")
                          << false;
    // The test asks for NanumGothic, so the rule for the other family does not match and the
    // slight style stays.
    QTest::newRow("off for another family only")
        << slight + "<match target='pattern'><test name='family'><string>DejaVu Serif</string></test>"
                    "<edit name='hintstyle' mode='assign'><const>hintnone</const></edit></match>"
        << false;
}

void TestApplication::fontconfig_rules_that_turn_hinting_off_are_followed()
{
#ifdef TOLVIK_HAVE_FONTCONFIG
    QFETCH(QByteArray, rules);
    QFETCH(bool, off);
    // The system's configuration with the row's rules after it, made current for the duration of the row.
    FcConfig *saved = FcConfigReference(nullptr);
    // `saved` holds a reference of its own, which keeps the earlier configuration alive while
    // another is current. The guard makes it current again first and then gives that reference up.
    const auto restore = qScopeGuard([saved] {
        FcConfigSetCurrent(saved);
        FcConfigDestroy(saved);
    });
    FcConfig *config = FcConfigCreate();
    // The row's rules follow the include, so an assignment in them overrides one made by the
    // system's files. ignore_missing lets the test run where that file does not exist.
    const QByteArray text = "<?xml version='1.0'?><fontconfig><include ignore_missing='yes'>/etc/fonts/fonts.conf"
                            "</include>" + rules + "</fontconfig>";
    QVERIFY(FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8 *>(text.constData()), FcTrue));
    QVERIFY(FcConfigSetCurrent(config));
    // Being current holds a reference too, so this drops only the one from FcConfigCreate and the
    // configuration stays in use.
    FcConfigDestroy(config);

    const QString family = QStringLiteral("NanumGothic");
    QCOMPARE(ui::hinting_turned_off({family}), off);
    // When hinting is off the font goes back to the default preference, which leaves the choice to
    // the desktop's settings. Otherwise full hinting is asked for, even in the row where the rules
    // say slight.
    QCOMPARE(ui::hinted(QFont(family)).hintingPreference(),
             off ? QFont::PreferDefaultHinting : QFont::PreferFullHinting);
#else
    QSKIP("built without fontconfig");
#endif
}

void TestApplication::x_resources_that_turn_hinting_off_are_followed_data()
{
    QTest::addColumn<QByteArray>("resources");
    QTest::addColumn<bool>("off");
    QTest::newRow("no hinting style") << QByteArray("Xft.hintstyle:\thintnone\n") << true;
    QTest::newRow("slight") << QByteArray("Xft.hintstyle:\thintslight\n") << false;
    QTest::newRow("hinting off") << QByteArray("Xft.hinting:\t0\n") << true;
    QTest::newRow("hinting on") << QByteArray("Xft.hinting:\t1\n") << false;
    // Blanks before the name, around the colon and after the value do not count, and neither does
    // a missing newline at the end.
    QTest::newRow("among others, spaced") << QByteArray("Xft.dpi:\t96\n  Xft.hintstyle :  hintnone  \nXft.rgba:\trgb")
                                          << true;
    // The same resource twice: hintnone is replaced by hintfull, so hinting is on.
    QTest::newRow("a later line wins") << QByteArray("Xft.hintstyle:\thintnone\nXft.hintstyle:\thintfull\n") << false;
    // Either resource is enough to turn hinting off: the slight style does not outweigh the false
    // flag. The flag is understood as a word here and as a digit in the rows above.
    QTest::newRow("hinting off beside a style") << QByteArray("Xft.hinting:\tfalse\nXft.hintstyle:\thintslight\n")
                                                << true;
    // The whole name has to match. The first line merely ends in Xft.hintstyle and the second has
    // another prefix, so both are ignored although their values would turn hinting off.
    QTest::newRow("other programs' resources") << QByteArray("XTerm*Xft.hintstyle: hintnone\nemacs.hinting: 0\n")
                                               << false;
    QTest::newRow("none at all") << QByteArray() << false;
}

void TestApplication::x_resources_that_turn_hinting_off_are_followed()
{
    QFETCH(QByteArray, resources);
    QFETCH(bool, off);
    QCOMPARE(ui::resources_turn_hinting_off(resources), off);
}

void TestApplication::recolouring_and_reopening_notes_for_long_leaves_the_heap_where_it_was()
{
    app::configure(*qApp);
    test_support::ManagerFixture f(R"({"notes": {"n": {"text": "색", "geometry": "260x260+100+100"}}})");
    // Every new palette, one per colour change and per window, keys new pictures in the style's cache.
    const auto use = [&](int rounds) {
        for (int i = 0; i < rounds; ++i) {
            // Looked up anew in every round, since the pointer from before a hide and reopen must
            // not be used again.
            StickyNote *note = f.manager->open_notes.get(QStringLiteral("n"));
            QVERIFY(note);
            note->apply_color(store::COLORS[i % store::COLORS.size()].name);
            // Rendering the note makes the style draw with the new palette; a colour change alone
            // might paint nothing and so fill no cache.
            note->grab();
            // Rounds 9, 19, 29 and so on also close and reopen the note: 30 times in the first
            // call of 300 rounds, 300 times in the second.
            if (i % 10 == 9) {
                note->hide_note();
                test_support::flush_deletions();
                f.manager->open_note(QStringLiteral("n"), StickyNote::Opening::quiet);
            }
        }
    };
    // Fills the caches that are meant to fill, so the first measurement already includes them and
    // growth after it is not first-time set-up.
    use(300);
    const std::size_t before = heap_in_use();
    use(3000);
    const std::size_t after = heap_in_use();
    // Converted before subtracting: the sizes are unsigned, and a heap that shrank would otherwise
    // wrap to a huge number instead of giving a negative growth, which passes.
    const double grown_kib = (double(after) - double(before)) / 1024.0;
    // Unbounded, this grows by some 7 MiB. Bounded, but with each palette naming its pictures anew, by some 1.4 MiB
    // of names of dropped pictures, which Qt 6.4 keeps for good. With names that recur, by nothing.
    QVERIFY2(grown_kib < 512, qPrintable(QStringLiteral("the heap grew by %1 KiB").arg(grown_kib)));
}

// Creates the QApplication before any slot runs, which the uses of qApp and the widgets above
// depend on.
QTEST_MAIN(TestApplication)
#include "test_application.moc"
