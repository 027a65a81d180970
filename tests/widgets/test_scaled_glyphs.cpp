// Glyphs on scaled screens. The offscreen platform here has two screens: "One" at 1 device pixel per logical
// pixel and "Two", right of it, at 2.
#include "harness.h"
#include "widgets/fonts.h"
#include "widgets/glyph_label.h"
#include "widgets/glyphs.h"

#include <QApplication>
#include <QFontDatabase>
#include <QScreen>
#include <QTest>

namespace {

// The background and text colour of the label test; dark_share takes its threshold from the same
// pair, so the two must change together.
const QColor NOTE_BG("#fff59d");
const QColor NOTE_FG("#3d3d29");

// The picture at `ratio` brought back to `size` logical pixels: each pixel the mean of the device pixels it covers,
// in parts where it covers them in part.
QImage area_average(const QImage &image, const QSize &size)
{
    const QImage source = image.convertToFormat(QImage::Format_ARGB32);
    // The ratio comes from the image itself, so a picture without its device pixel ratio set would
    // be read at 1 and only its top left part averaged.
    const double ratio = image.devicePixelRatio();
    QImage out(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            double sum[4] = {0, 0, 0, 0};
            double area = 0;
            // The bounds against the source matter at fractional ratios: 13 logical pixels at 1.25
            // need 16.25 device pixels, and a source 16 wide ends inside the last one.
            for (int sy = int(std::floor(y * ratio)); sy < std::ceil((y + 1) * ratio) && sy < source.height(); ++sy) {
                const double wy = std::min<double>(sy + 1, (y + 1) * ratio) - std::max<double>(sy, y * ratio);
                for (int sx = int(std::floor(x * ratio)); sx < std::ceil((x + 1) * ratio) && sx < source.width(); ++sx) {
                    // The weight is the overlap of a device pixel with the logical one. At 1.5,
                    // logical column 1 spans 1.5 to 3.0: device column 1 counts with 0.5 and
                    // column 2 with 1.
                    const double w = wy * (std::min<double>(sx + 1, (x + 1) * ratio) - std::max<double>(sx, x * ratio));
                    const QRgb p = source.pixel(sx, sy);
                    sum[0] += w * qRed(p);
                    sum[1] += w * qGreen(p);
                    sum[2] += w * qBlue(p);
                    sum[3] += w * qAlpha(p);
                    area += w;
                }
            }
            // Dividing by the area really met keeps a pixel at the source's edge from coming out
            // too faint, and adding 0.5 rounds to nearest. A pixel wholly beyond the source has no
            // area and becomes transparent.
            if (area > 0)
                out.setPixel(x, y, qRgba(int(sum[0] / area + 0.5), int(sum[1] / area + 0.5), int(sum[2] / area + 0.5),
                                         int(sum[3] / area + 0.5)));
            else
                out.setPixel(x, y, 0);
        }
    }
    return out;
}

// The mean difference of the two pictures' alpha, as a share of full coverage.
double alpha_difference(const QImage &a, const QImage &b)
{
    // Runs over the size of a and reads b at the same places, so b must be at least as large. The
    // result goes from 0 to 1: 20 pixels of 100 that are full in one picture and empty in the
    // other give 0.2.
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            sum += std::abs(qAlpha(a.pixel(x, y)) - qAlpha(b.pixel(x, y)));
    return sum / 255.0 / (a.width() * a.height());
}

// The ink in whole pixels, with part-covered ones adding their share: five pixels of alpha 51
// count as one.
double coverage(const QImage &image)
{
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            sum += qAlpha(image.pixel(x, y));
    return sum / 255.0;
}

// The share of pixels nearer the text colour than the background: the glyph's ink.
double dark_share(const QImage &image)
{
    // The greys of the two colours are 234 and 57, which puts the threshold at 145. A blended edge
    // pixel falls to the side it is nearer to.
    const int middle = (qGray(NOTE_BG.rgb()) + qGray(NOTE_FG.rgb())) / 2;
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < middle;
    return double(dark) / (image.width() * image.height());
}

// Works like alpha_difference, but on grey, since a label's shot is filled and its alpha tells
// nothing. A pixel turning from background to text colour adds 177 of 255, about 0.69.
double grey_difference(const QImage &a, const QImage &b)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            sum += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y)));
    return sum / 255.0 / (a.width() * a.height());
}

// Gives null for an unknown name, so a caller has to test the result before using it.
QScreen *screen_named(const QString &name)
{
    for (QScreen *screen : QGuiApplication::screens())
        if (screen->name() == name)
            return screen;
    return nullptr;
}

// Remembers the device pixel ratio of each paint of the widget it watches.
class PaintRatios : public QObject {
public:
    // In order of painting, so last() is the latest paint.
    QList<qreal> ratios;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The cast is unchecked: this filter may be installed on widgets only.
        if (event->type() == QEvent::Paint)
            ratios.append(static_cast<QWidget *>(watched)->devicePixelRatioF());
        // False passes the event on; true would keep the widget from painting.
        return false;
    }
};

// The caller must have added the columns glyph and ratio, in that order, because the values are
// streamed in by position. The ratio is part of the row's name to keep names distinct: 11 glyphs
// at three ratios make 33 rows.
void add_glyph_rows(const QList<qreal> &ratios)
{
    const QList<std::pair<const char *, QString>> glyphs{
        {"the new-note plus", QStringLiteral("＋")},    {"the menu dots", QStringLiteral("⋯")},
        {"the close cross", QStringLiteral("✕")},       {"the pin", QStringLiteral("📌")},
        {"the drop-down triangle", QStringLiteral("▾")}, {"the palette", QStringLiteral("🎨")},
        {"the bullet bars", QStringLiteral("≡")},       {"the picture", QStringLiteral("🖼")},
        {"the resize grip", QStringLiteral("◢")},       {"the trash", QStringLiteral("🗑")},
        {"the magnifier", QStringLiteral("🔍")},
    };
    for (const qreal ratio : ratios)
        for (const auto &[name, glyph] : glyphs)
            QTest::addRow("%s at %s device pixels per pixel", name, qPrintable(QString::number(ratio)))
                << glyph << ratio;
}

} // namespace

// Looks at scaling from two sides: masks asked for at a given ratio, which need no screen of that
// ratio, and real labels moved between the two screens.
class TestScaledGlyphs : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void a_glyph_at_a_screens_ratio_has_its_unscaled_shape_data();
    void a_glyph_at_a_screens_ratio_has_its_unscaled_shape();
    void a_label_on_a_screen_at_two_shows_its_glyph_as_on_one_data();
    void a_label_on_a_screen_at_two_shows_its_glyph_as_on_one();
    void a_window_moved_to_a_screen_of_another_ratio_paints_at_that_ratio();
};

void TestScaledGlyphs::initTestCase()
{
    if (!QFontDatabase::families().contains(QStringLiteral("Noto Color Emoji")))
        QSKIP("Noto Color Emoji (fonts-noto-color-emoji) is not installed");
    // A missing font skips the tests, but missing screens fail them, since the screens belong to
    // the test's own setup. The pointer is tested before its ratio is read.
    QVERIFY2(screen_named(QStringLiteral("Two")) && screen_named(QStringLiteral("Two"))->devicePixelRatio() == 2.0,
             "the test's screens (two_ratios.json) are not in use");
}

void TestScaledGlyphs::cleanup()
{
    test_support::flush_deletions();
    QVERIFY2(QApplication::topLevelWidgets().isEmpty(), "a window outlived its test");
}

void TestScaledGlyphs::a_glyph_at_a_screens_ratio_has_its_unscaled_shape_data()
{
    QTest::addColumn<QString>("glyph");
    QTest::addColumn<qreal>("ratio");
    // At 1.25 and 1.5 the edges of logical pixels fall inside device pixels, a case that a ratio
    // of 2 does not bring up.
    add_glyph_rows({1.25, 1.5, 2.0});
}

void TestScaledGlyphs::a_glyph_at_a_screens_ratio_has_its_unscaled_shape()
{
    QFETCH(QString, glyph);
    QFETCH(qreal, ratio);
    for (const int points : {8, 10, 12}) {
        const QFont font = ui::font(points);
        const QImage unscaled = ui::glyph_mask(glyph, font);
        const QImage scaled = ui::glyph_mask(glyph, font, ratio);
        const QString where = QStringLiteral("%1 pt: %2 x %3 at 1, %4 x %5 at %6")
                                  .arg(points).arg(unscaled.width()).arg(unscaled.height())
                                  .arg(scaled.width()).arg(scaled.height()).arg(ratio);
        // The same place in the text, in the device's pixels.
        QCOMPARE(scaled.devicePixelRatio(), ratio);
        // A picture has whole device pixels, so its logical size can miss by a fraction: 13 pixels
        // at 1.25 become 16 or 17, which is 12.8 or 13.6.
        QVERIFY2(std::abs(scaled.deviceIndependentSize().width() - unscaled.width()) < 1.0, qPrintable(where));
        QVERIFY2(std::abs(scaled.deviceIndependentSize().height() - unscaled.height()) < 1.0, qPrintable(where));
        // Brought back down to the unscaled pixels, the same shape.
        const QImage down = area_average(scaled, unscaled.size());
        const double difference = alpha_difference(down, unscaled.convertToFormat(QImage::Format_ARGB32));
        // The two measures cover each other. A thin glyph filling a tenth of its box could vanish
        // with a mean difference of just 0.1, but its ink would drop to 0; a shape that has moved
        // keeps its ink but not its difference.
        const double ink = coverage(down) / coverage(unscaled);
        // The geometric shapes differ only where an edge falls inside a device pixel; an emoji's silhouette at
        // more pixels loses the blur of its edges that the unscaled one fills in, up to a fifth of its ink at 8 pt.
        QVERIFY2(difference < 0.2, qPrintable(where + QStringLiteral(": mean difference %1").arg(difference)));
        QVERIFY2(ink > 0.75 && ink < 1.25, qPrintable(where + QStringLiteral(": ink %1 of the unscaled").arg(ink)));
    }
}

void TestScaledGlyphs::a_label_on_a_screen_at_two_shows_its_glyph_as_on_one_data()
{
    QTest::addColumn<QString>("glyph");
    QTest::addColumn<qreal>("ratio");
    add_glyph_rows({2.0});
}

void TestScaledGlyphs::a_label_on_a_screen_at_two_shows_its_glyph_as_on_one()
{
    QFETCH(QString, glyph);
    SymbolLabel label(glyph);
    label.setFont(ui::font(11));
    label.setAlignment(Qt::AlignCenter);
    QPalette pal = label.palette();
    pal.setColor(QPalette::Window, NOTE_BG);
    pal.setColor(QPalette::WindowText, NOTE_FG);
    label.setPalette(pal);
    label.setAutoFillBackground(true);
    // Six pixels more each way leave, with the centred text, a rim of plain background around the
    // glyph.
    label.resize(label.sizeHint() + QSize(6, 6));
    label.move(100, 100);
    label.show();
    QVERIFY(QTest::qWaitForWindowExposed(&label));
    // Taken before the move, as the picture to compare with.
    const QImage one = label.grab().toImage();
    QCOMPARE(one.devicePixelRatio(), 1.0);

    label.move(900, 100);
    // The change of screen may arrive after move() returns, so it is waited for; a grab made
    // earlier could still be at 1.
    QTRY_COMPARE(label.screen()->name(), QStringLiteral("Two"));
    const QSize size = label.size();
    const QImage two = label.grab().toImage();
    // The logical size stays as it was and the picture has twice the pixels each way.
    QCOMPARE(two.size(), size * 2);
    const QImage down = area_average(two, one.size());
    const double ink_one = dark_share(one);
    const double ink_two = dark_share(down);
    const double difference = grey_difference(down, one);
    const QString figures = QStringLiteral("ink %1 at 1, %2 at 2 brought down; mean difference %3")
                                .arg(ink_one).arg(ink_two).arg(difference);
    // No block of the text colour around a small glyph: the same ink, in the same place.
    QVERIFY2(ink_one > 0.03, qPrintable(figures));
    // The limit follows the glyph's own ink: with 0.12 at 1, anything between 0.09 and 0.15
    // passes.
    QVERIFY2(std::abs(ink_two - ink_one) < 0.25 * ink_one, qPrintable(figures));
    QVERIFY2(difference < 0.06, qPrintable(figures));
}

void TestScaledGlyphs::a_window_moved_to_a_screen_of_another_ratio_paints_at_that_ratio()
{
    SymbolLabel label(QStringLiteral("📌"));
    PaintRatios paints;
    // Installed before show(), so the first paint is recorded too.
    label.installEventFilter(&paints);
    label.resize(40, 30);
    label.move(100, 100);
    label.show();
    QVERIFY(QTest::qWaitForWindowExposed(&label));
    // last() needs a list that is not empty.
    QTRY_VERIFY(!paints.ratios.isEmpty());
    QCOMPARE(paints.ratios.last(), 1.0);
    label.move(900, 100);
    QTRY_COMPARE(paints.ratios.last(), 2.0);
    // Going back shows that the larger ratio does not stick once it has been used.
    label.move(100, 100);
    QTRY_COMPARE(paints.ratios.last(), 1.0);
}

QTEST_MAIN(TestScaledGlyphs)
#include "test_scaled_glyphs.moc"
