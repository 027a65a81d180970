/*
 * Checks how symbols inside text are drawn, told apart from letters, measured and cut, first
 * through the free functions of ui and at the end through SymbolLabel as it appears on screen.
 * Drawing is judged by pixels: has_solid_patch finds flat ink in the asked colour and
 * transparent_pixels shows that room is left around it. Splitting is judged through run_texts,
 * which turns runs into plain strings. Tests that reuse a picture or a size ask twice, because a
 * remembered answer shows itself on the second call. The whole set depends on one emoji font,
 * looked for before the first test.
 */
#include "harness.h"
#include "widgets/fonts.h"
#include "widgets/glyph_label.h"
#include "widgets/glyphs.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPainter>
#include <QTest>

namespace {

// Whether some 3 x 3 block of the image is entirely `color`, fully opaque.
bool has_solid_patch(const QImage &image, const QColor &color)
{
    // Both sides of the comparison are then plain, unpremultiplied ARGB values. An image under 3
    // pixels wide or high has no block to try and gives false.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb want = color.rgba();
    for (int y = 0; y + 3 <= argb.height(); ++y) {
        for (int x = 0; x + 3 <= argb.width(); ++x) {
            bool all = true;
            for (int j = 0; j < 3 && all; ++j)
                for (int i = 0; i < 3 && all; ++i)
                    all = argb.pixel(x + i, y + j) == want;
            if (all)
                return true;
        }
    }
    return false;
}

// Counts alpha 0 exactly; a faint edge pixel with alpha 1 is not counted.
int transparent_pixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) == 0;
    return count;
}

// The prefix puts a run's kind into its string, so one list comparison covers the kind, the cut
// and the order of the runs.
QStringList run_texts(const QString &text)
{
    QStringList texts;
    for (const ui::TextRun &run : ui::split_runs(text))
        texts << (run.glyph ? QStringLiteral("G:") : QStringLiteral("T:")) + run.text;
    return texts;
}

} // namespace

class TestGlyphs : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void every_glyph_of_the_controls_is_a_solid_shape_data();
    void every_glyph_of_the_controls_is_a_solid_shape();
    void a_picture_is_made_once_per_application();
    void text_splits_into_letters_and_glyphs_data();
    void text_splits_into_letters_and_glyphs();
    void a_line_too_wide_is_cut_with_an_ellipsis();
    void a_text_measured_again_keeps_the_size_of_its_own_font();
    void a_symbol_label_draws_its_glyph_in_its_text_colour();
};

void TestGlyphs::initTestCase()
{
    // A skip in initTestCase skips the whole class. Without this font the emoji shapes would come
    // from another face or be missing, and the size and ink checks would say nothing about the
    // code.
    if (!QFontDatabase::families().contains(QStringLiteral("Noto Color Emoji")))
        QSKIP("Noto Color Emoji (fonts-noto-color-emoji) is not installed");
}

void TestGlyphs::cleanup()
{
    // Widgets given to deleteLater() stay in topLevelWidgets() until that deletion runs, so the
    // flush has to come before the check. This runs after each data row as well.
    test_support::flush_deletions();
    QVERIFY2(QApplication::topLevelWidgets().isEmpty(), "a window outlived its test");
}

// The sizes and weights matter as much as the symbols: the trash glyph stands here at 9, 10 and 12
// bold, because a shape that holds at one size can thin out at another.
void TestGlyphs::every_glyph_of_the_controls_is_a_solid_shape_data()
{
    QTest::addColumn<QString>("glyph");
    QTest::addColumn<int>("points");
    QTest::addColumn<bool>("bold");
    QTest::newRow("the new-note plus of the title bar") << "＋" << 12 << false;
    QTest::newRow("the menu dots of the title bar") << "⋯" << 12 << false;
    QTest::newRow("the close cross of the title bar") << "✕" << 11 << false;
    QTest::newRow("the pin of the title bar") << "📌" << 10 << false;
    QTest::newRow("the palette of the toolbar") << "🎨" << 9 << false;
    QTest::newRow("the bullet bars of the toolbar") << "≡" << 9 << false;
    QTest::newRow("the picture of the toolbar") << "🖼" << 9 << false;
    QTest::newRow("a picture in a row's preview") << "🖼" << 8 << false;
    QTest::newRow("the drop-down triangle of a menu button") << "▾" << 9 << false;
    QTest::newRow("the resize grip") << "◢" << 8 << false;
    QTest::newRow("the trash glyph of a row") << "🗑" << 10 << false;
    QTest::newRow("the trash glyph of the header button") << "🗑" << 9 << false;
    QTest::newRow("the trash window's heading") << "🗑" << 12 << true;
    QTest::newRow("the search field's magnifier") << "🔍" << 9 << false;
    QTest::newRow("the open marker's dot") << "●" << 10 << true;
}

void TestGlyphs::every_glyph_of_the_controls_is_a_solid_shape()
{
    QFETCH(QString, glyph);
    QFETCH(int, points);
    QFETCH(bool, bold);
    const QFont font = ui::font(points, bold);
    // Most of these symbols lie beyond 16 bits and take two QChars; toUcs4() joins the pair, where
    // the first QChar alone would be half a character.
    QVERIFY(ui::is_glyph(glyph.toUcs4().first()));
    for (const QColor &color : {QColor("#3d3d29"), QColor("#c0392b"), QColor("#cccccc")}) {
        const QImage image = ui::glyph_image(glyph, font, color);
        // Nine neighbouring pixels of exactly the asked colour rule out an emoji in its own
        // colours and an outline of thin, blended strokes.
        QVERIFY2(has_solid_patch(image, color), qPrintable(color.name()));
        // A shape, not a filled box, and about the size of a letter.
        QVERIFY(transparent_pixels(image) > 0);
        // QFontInfo gives the size in pixels even for a font set in points, where
        // QFont::pixelSize() is -1.
        const int em = QFontInfo(font).pixelSize();
        const int longer = std::max(image.width(), image.height());
        // The longer side decides, since a glyph such as the dots is wide but low. With an em of
        // 13 the bounds are 6 and 19 after integer division.
        QVERIFY2(longer >= em / 2 && longer <= em * 3 / 2, qPrintable(QStringLiteral("%1 x %2 at %3 px")
                                                                      .arg(image.width()).arg(image.height()).arg(em)));
    }
}

// Copies of a QImage that share their data have the same cacheKey, while a picture drawn afresh
// gets a new one even with equal pixels. Equal keys therefore prove reuse. The second font is
// built anew, so the match has to go by the font's value and not by the object.
void TestGlyphs::a_picture_is_made_once_per_application()
{
    const QFont font = ui::font(10);
    const QImage first = ui::glyph_image(QStringLiteral("🗑"), font, QColor("#3d3d29"));
    const QImage again = ui::glyph_image(QStringLiteral("🗑"), ui::font(10), QColor("#3d3d29"));
    QCOMPARE(again.cacheKey(), first.cacheKey());
    QCOMPARE(ui::glyph_mask(QStringLiteral("🗑"), font).cacheKey(),
             ui::glyph_mask(QStringLiteral("🗑"), ui::font(10)).cacheKey());
    // Another colour is another picture of the same shape.
    const QImage red = ui::glyph_image(QStringLiteral("🗑"), font, QColor("#c0392b"));
    // If the colour were left out of the lookup, the red trash would come back in the dark colour
    // of the first call.
    QVERIFY(red.cacheKey() != first.cacheKey());
    QCOMPARE(red.size(), first.size());
}

void TestGlyphs::text_splits_into_letters_and_glyphs_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("runs");
    // The space after the glyph belongs to the letters' run, so putting the runs together again
    // gives the text unchanged.
    QTest::newRow("a button's glyph and its word") << "🗑 휴지통" << QStringList{"G:🗑", "T: 휴지통"};
    QTest::newRow("a word and its drop-down triangle") << "크기 ▾" << QStringList{"T:크기 ", "G:▾"};
    QTest::newRow("the open marker after a title") << "메모  ●열림" << QStringList{"T:메모  ", "G:●", "T:열림"};
    QTest::newRow("a checklist's boxes in a preview are letters, so the tick shows")
        << "장보기 ☐ 우유 ☑ 달걀" << QStringList{"T:장보기 ☐ 우유 ☑ 달걀"};
    QTest::newRow("a variation selector stays with its emoji")
        << QStringLiteral("a❤\uFE0Fb") << QStringList{"T:a", QStringLiteral("G:❤\uFE0F"), "T:b"};
    QTest::newRow("a joined emoji sequence is one glyph")
        << QStringLiteral("👩\u200D💻") << QStringList{QStringLiteral("G:👩\u200D💻")};
    // Neighbouring letters share one run, but neighbouring glyphs do not.
    QTest::newRow("two glyphs side by side are two") << "🖼🖼" << QStringList{"G:🖼", "G:🖼"};
    QTest::newRow("punctuation and the ellipsis are letters") << "a…b • c × d" << QStringList{"T:a…b • c × d"};
    // Empty text gives no run at all, not one empty run.
    QTest::newRow("nothing is nothing") << "" << QStringList{};
}

void TestGlyphs::text_splits_into_letters_and_glyphs()
{
    QFETCH(QString, text);
    QFETCH(QStringList, runs);
    QCOMPARE(run_texts(text), runs);
}

void TestGlyphs::a_line_too_wide_is_cut_with_an_ellipsis()
{
    const QFont font = ui::font(10, true);
    const QString text = QStringLiteral("아주 긴 제목 🖼 그리고 더 긴 꼬리가 붙은 제목입니다");
    const int full = ui::text_width(font, text);
    // The exact width still fits; one pixel less, the first case of the loop, is the smallest that
    // must cut.
    QCOMPARE(ui::elided(font, text, full), text);
    for (const int width : {full - 1, full / 2, 40}) {
        const QString cut = ui::elided(font, text, width);
        QVERIFY2(cut.endsWith(QStringLiteral("…")), qPrintable(cut));
        // The ellipsis is one QChar, so chopped(1) takes off just that. What is left must be an
        // untouched beginning of the text.
        QVERIFY(text.startsWith(cut.chopped(1)));
        QVERIFY2(ui::text_width(font, cut) <= width, qPrintable(cut));
    }
    // A glyph is kept whole or left out, never cut in half.
    const QString around = ui::elided(font, QStringLiteral("ab🖼cdefghijkl"),
                                      ui::text_width(font, QStringLiteral("ab🖼…")));
    // The room is measured from the expected result itself, so the glyph just fits beside the
    // ellipsis and dropping it would be as wrong as halving it.
    QCOMPARE(around, QStringLiteral("ab🖼…"));
}

void TestGlyphs::a_text_measured_again_keeps_the_size_of_its_own_font()
{
    // Sizes are remembered per font: the same text in another size, weight or face never takes another's.
    const QString letters = QStringLiteral("메모 Memo");
    QFont plain_family(QStringLiteral("맑은 고딕"));
    plain_family.setPointSize(10);
    const QList<QFont> fonts{ui::font(9), ui::font(9, true), ui::font(20), plain_family};
    // The first round measures and the second asks again after the three other fonts have been
    // measured with the same text. A lookup that ignored the weight, for one, would give 9 pt bold
    // the width of 9 pt regular.
    for (int round = 0; round < 2; ++round) {
        for (const QFont &font : fonts) {
            const QFontMetrics metrics(font);
            // The text has letters only, so fresh QFontMetrics are a fair yardstick for it.
            QCOMPARE(ui::text_width(font, letters), metrics.horizontalAdvance(letters));
            QCOMPARE(ui::text_size(font, letters).height(), metrics.size(Qt::TextSingleLine, letters).height());
        }
    }
    QVERIFY(ui::text_width(ui::font(20), letters) > ui::text_width(ui::font(9), letters));
    // A glyph's width follows the size of the font it is asked in.
    const QString glyph = QStringLiteral("📌");
    QVERIFY(ui::text_width(ui::font(20), glyph) > ui::text_width(ui::font(9), glyph));
    // Asked again after the 20 pt measurement, the 9 pt width must not have taken over the larger
    // one.
    QCOMPARE(ui::text_width(ui::font(9), glyph), ui::text_width(ui::font(9), glyph));
}

void TestGlyphs::a_symbol_label_draws_its_glyph_in_its_text_colour()
{
    SymbolLabel label(QStringLiteral("🗑 휴지통"));
    label.setFont(ui::font(12, true));
    QPalette pal = label.palette();
    pal.setColor(QPalette::Window, QColor("#2d2d30"));
    pal.setColor(QPalette::WindowText, QColor("#ffffff"));
    label.setPalette(pal);
    // Without the fill the label would not paint its Window colour, and the white glyph would not
    // stand on the dark ground set above.
    label.setAutoFillBackground(true);
    label.resize(label.sizeHint());
    QVERIFY(label.width() >= ui::text_width(label.font(), label.text()));
    const QImage shot = label.grab().toImage();
    // The glyph stands at the left, before the word.
    const QImage glyph = shot.copy(0, 0, ui::text_width(label.font(), QStringLiteral("🗑")), shot.height());
    // The word is white too; the strip ends at the glyph's width so that a bold stroke of a letter
    // cannot pass for the glyph.
    QVERIFY(has_solid_patch(glyph, QColor("#ffffff")));

    label.resize(60, label.height());
    // Eliding changes what shown_text() gives for the current width of 60.
    label.set_elided(true);
    QVERIFY(label.shown_text().endsWith(QStringLiteral("…")));
    QVERIFY(ui::text_width(label.font(), label.shown_text()) <= 60);
}

// The Q_OBJECT class is defined in this .cpp, so its moc output has to be included below the
// class.
QTEST_MAIN(TestGlyphs)
#include "test_glyphs.moc"
