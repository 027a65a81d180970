/*
 * Checks how pictures in notes are sized, found in text, resampled and loaded from disk. The
 * sizing and token tests are tables of inputs and exact results. Resampling is held against
 * numbers from Pillow for one small picture, and against its own portable, single-threaded result
 * for the vector units and thread counts. The loading tests write files into a temporary directory
 * and expect either an image at display size or a null image with an error text. The vector unit
 * and thread count outlast a call, so the test that changes them sets them back.
 */
#include "store/picture_file.h"
#include "store/picture_rules.h"
#include "store/resample.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace store;

// Lets std::optional<QSize> travel through QFETCH, which passes table cells as meta types.
Q_DECLARE_METATYPE(std::optional<QSize>)

namespace {

// Expects width * height * 4 numbers, row by row, in red, green, blue, alpha order; RGBA8888
// stores its bytes in that order on every platform.
QImage rgba_from(const QList<int> &values, int width, int height)
{
    QImage image(width, height, QImage::Format_RGBA8888);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width * 4; ++x)
            image.scanLine(y)[x] = uchar(values[y * width * 4 + x]);
    }
    return image;
}

// The conversion also undoes premultiplication, so the numbers compare directly with rgba_from's
// input and with Pillow's output.
QList<int> values_of(const QImage &image)
{
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    QList<int> values;
    for (int y = 0; y < rgba.height(); ++y) {
        for (int x = 0; x < rgba.width() * 4; ++x)
            values.append(rgba.constScanLine(y)[x]);
    }
    return values;
}

// The 10 x 4 picture whose resampling by Pillow is known below.
QList<int> known_source(bool opaque)
{
    QList<int> px;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 10; ++x) {
            // Pixel (3, 2) of the partly transparent version is red 133, green 169, blue 20 and
            // alpha 75. With opaque false, only the lower two rows vary in alpha, from 0 at x = 0
            // to 225 at x = 9.
            px << (x * 37 + y * 11) % 256 << (x * x * 7 + y * 53) % 256 << ((x + y) % 3 == 0 ? 255 : 20)
               << (opaque || y < 2 ? 255 : (x * 25) % 256);
        }
    }
    return px;
}

} // namespace

class TestPictureRules : public QObject {
    Q_OBJECT

private slots:
    void display_sizes_data();
    void display_sizes();
    void tokens_data();
    void tokens();
    void resampling_matches_a_reference_lanczos_on_a_small_picture_data();
    void resampling_matches_a_reference_lanczos_on_a_small_picture();
    void resampling_keeps_a_flat_picture_flat_and_transparency_clean();
    void every_vector_unit_and_thread_count_gives_the_same_pixels_data();
    void every_vector_unit_and_thread_count_gives_the_same_pixels();
    void pictures_open_at_their_display_size();
    void files_that_are_no_pictures_fail_cleanly_and_at_once();
};

void TestPictureRules::display_sizes_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<std::optional<QSize>>("shown");
    QTest::newRow("600 x 400 is halved") << QSize(600, 400) << std::optional(QSize(300, 200));
    // Pictures wider than 300 are scaled by 300 / width and both sides cut to whole pixels: 1080 *
    // 300 / 1920 is 168.75, shown as 168.
    QTest::newRow("1920 x 1080 truncates its height") << QSize(1920, 1080) << std::optional(QSize(300, 168));
    QTest::newRow("301 x 301 loses a pixel each way") << QSize(301, 301) << std::optional(QSize(300, 300));
    QTest::newRow("300 wide stays as it is, however tall") << QSize(300, 900) << std::optional(QSize(300, 900));
    QTest::newRow("narrow pictures are not enlarged") << QSize(20, 10) << std::optional(QSize(20, 10));
    // 300 / 562 is rounded as a double, and 562 times it lands just below 300, so truncation gives
    // 299. A formula that fixed the width at 300 would differ here.
    QTest::newRow("562 wide comes out 299 in double precision") << QSize(562, 562) << std::optional(QSize(299, 299));
    QTest::newRow("3000 x 2 scales to a height of 0 and fails") << QSize(3000, 2) << std::optional<QSize>();
    QTest::newRow("a zero width fails") << QSize(0, 10) << std::optional<QSize>();
    QTest::newRow("a zero height fails") << QSize(10, 0) << std::optional<QSize>();
}

void TestPictureRules::display_sizes()
{
    QFETCH(QSize, picture);
    QFETCH(std::optional<QSize>, shown);
    QCOMPARE(display_size(picture), shown);
}

void TestPictureRules::tokens_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("offsets"); // start, end per token
    QTest::addColumn<QStringList>("paths");
    // Offsets are half-open: the opening takes 7 units, the path 8 and the bracket 1, so a token
    // starting at 2 ends at 18.
    QTest::newRow("a token inside a line") << "ab[IMAGE:/p/a.png]cd" << QList<int>{2, 18} << QStringList{"/p/a.png"};
    QTest::newRow("an empty path is a token") << "[IMAGE:]" << QList<int>{0, 8} << QStringList{""};
    QTest::newRow("a path holding ] is cut at it")
        << "[IMAGE:/p/a]b.png]" << QList<int>{0, 12} << QStringList{"/p/a"};
    QTest::newRow("a line feed before the ] starts no token") << "[IMAGE:/p/a\n.png]" << QList<int>{} << QStringList{};
    QTest::newRow("a line feed skips to the next whole token")
        << "[IMAGE:x\n[IMAGE:y]" << QList<int>{9, 18} << QStringList{"y"};
    QTest::newRow("two tokens with one path are two tokens")
        << "[IMAGE:/a.png]\n[IMAGE:/a.png]" << QList<int>{0, 14, 15, 29} << QStringList{"/a.png", "/a.png"};
    // The first ] at index 15 closes the outer opening, so the inner one becomes path text and the
    // last ] stays outside.
    QTest::newRow("a token inside a path text is found from the left")
        << "[IMAGE:[IMAGE:x]]" << QList<int>{0, 16} << QStringList{"[IMAGE:x"};
    QTest::newRow("offsets count UTF-16 units after an emoji")
        << QString::fromUtf8("😀[IMAGE:가.png]") << QList<int>{2, 15} << QStringList{QString::fromUtf8("가.png")};
    QTest::newRow("lower case is no token") << "[image:/a.png]" << QList<int>{} << QStringList{};
    // These are 1.4 million characters of openings: a search that scanned to the line end from
    // each one would take quadratic time.
    QTest::newRow("a long line of openings without an end has no token and takes no time")
        << QStringLiteral("[IMAGE:").repeated(200000) + "\n" << QList<int>{} << QStringList{};
    QTest::newRow("after a long line of openings, the next line's token is found")
        << QStringLiteral("[IMAGE:a").repeated(100000) + "\n[IMAGE:b]" << QList<int>{800001, 800010} << QStringList{"b"};
}

void TestPictureRules::tokens()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, offsets);
    QFETCH(QStringList, paths);
    const QList<ImageToken> found = find_image_tokens(text);
    QList<int> found_offsets;
    QStringList found_paths;
    for (const ImageToken &token : found) {
        found_offsets << token.start << token.end;
        found_paths << token.path;
        // The found span must be exactly what image_token writes for the found path, which ties
        // the two functions together.
        QCOMPARE(text.mid(token.start, token.end - token.start), image_token(token.path));
    }
    QCOMPARE(found_offsets, offsets);
    QCOMPARE(found_paths, paths);
}

void TestPictureRules::resampling_matches_a_reference_lanczos_on_a_small_picture_data()
{
    // The lists hold 4 x 3 pixels of four values, in the order values_of returns.
    QTest::addColumn<bool>("opaque");
    QTest::addColumn<QList<int>>("expected");
    // Pillow 9.4: Image.frombytes("RGBA", (10, 4), ...).resize((4, 3), Image.LANCZOS).
    QTest::newRow("opaque") << true
                            << QList<int>{27, 10,  102, 255, 133, 91,  98,  255, 160, 186, 93, 255, 41, 134, 118, 255,
                                          42, 84,  87,  255, 148, 156, 101, 255, 175, 121, 101, 255, 56, 141, 87, 255,
                                          56, 173, 118, 255, 162, 137, 93,  255, 189, 115, 98, 255, 70, 165, 102, 255};
    // A fully transparent result pixel has no colour to compare; it is written as 0 here as Qt writes it.
    QTest::newRow("partly transparent")
        << false << QList<int>{31, 20, 112, 255, 143, 103, 105, 255, 168, 191, 97,  255, 41, 136, 120, 255,
                               37, 65, 68,  137, 148, 150, 103, 168, 170, 127, 100, 200, 57, 143, 86,  231,
                               0,  0,  0,   0,   182, 105, 93,  63,  180, 125, 97,  134, 77, 161, 104, 201};
}

void TestPictureRules::resampling_matches_a_reference_lanczos_on_a_small_picture()
{
    QFETCH(bool, opaque);
    QFETCH(QList<int>, expected);
    const QImage out = resample(rgba_from(known_source(opaque), 10, 4), QSize(4, 3));
    QCOMPARE(out.size(), QSize(4, 3));
    QCOMPARE(out.format(), QImage::Format_ARGB32_Premultiplied);
    const QList<int> got = values_of(out);
    for (int i = 0; i < expected.size(); ++i) {
        // Premultiplying and back loses a little on pixels far from opaque; opaque pixels match to one level.
        const int alpha = expected[i - i % 4 + 3];
        // One level of a premultiplied channel is worth 255 / alpha levels once divided back:
        // alpha 63 allows 255 / 63 + 1 = 5, alpha 137 allows 2.
        const int tolerance = alpha == 255 ? 1 : (alpha == 0 ? 0 : 255 / alpha + 1);
        QVERIFY2(std::abs(got[i] - expected[i]) <= tolerance,
                 qPrintable(QStringLiteral("value %1: %2, Pillow %3").arg(i).arg(got[i]).arg(expected[i])));
    }
}

void TestPictureRules::resampling_keeps_a_flat_picture_flat_and_transparency_clean()
{
    QImage flat(977, 611, QImage::Format_RGB32);
    flat.fill(QColor(12, 200, 99));
    const QImage small = resample(flat, QSize(300, 187));
    // Corners and points near the border matter because the filter reaches past the edge there,
    // and its weights must still add up to one for the colour to stay.
    for (const QPoint p : {QPoint(0, 0), QPoint(299, 186), QPoint(150, 90), QPoint(1, 185)})
        QCOMPARE(small.pixelColor(p), QColor(12, 200, 99));

    // Red next to fully transparent black: the edge fades out in red, never towards black.
    QImage edge(40, 4, QImage::Format_ARGB32);
    edge.fill(Qt::transparent);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 20; ++x)
            edge.setPixelColor(x, y, QColor(255, 0, 0));
    }
    const QImage half = resample(edge, QSize(10, 1)).convertToFormat(QImage::Format_ARGB32);
    for (int x = 0; x < 10; ++x) {
        const QColor c = half.pixelColor(x, 0);
        // Nearly transparent pixels are passed over: dividing by an alpha of 16 turns one level of
        // rounding into about 16.
        if (c.alpha() > 16)
            QVERIFY2(c.red() >= 250 && c.green() <= 2 && c.blue() <= 2, qPrintable(c.name(QColor::HexArgb)));
    }
    // The filter reaches 3 target pixels, here 12 source pixels, from a pixel's centre. Pixel 0 is
    // centred at 2 and sees up to 14, all red; pixel 9 at 38 sees only from 26 on, all
    // transparent.
    QCOMPARE(half.pixelColor(0, 0).alpha(), 255);
    QCOMPARE(half.pixelColor(9, 0).alpha(), 0);
}

void TestPictureRules::every_vector_unit_and_thread_count_gives_the_same_pixels_data()
{
    QTest::addColumn<QSize>("from");
    QTest::addColumn<QSize>("to");
    // Odd sizes leave remainders after every wide step; the big one is split between threads.
    QTest::newRow("a big picture shrunk on both axes") << QSize(1203, 911) << QSize(97, 61);
    // This row and the next keep one axis unchanged, so each direction is tried alone.
    QTest::newRow("only narrower") << QSize(517, 9) << QSize(33, 9);
    QTest::newRow("only lower") << QSize(23, 401) << QSize(23, 17);
    QTest::newRow("enlarged") << QSize(7, 5) << QSize(45, 29);
}

void TestPictureRules::every_vector_unit_and_thread_count_gives_the_same_pixels()
{
    QFETCH(QSize, from);
    QFETCH(QSize, to);
    QImage source(from, QImage::Format_ARGB32);
    // A fixed seed and wrapping 32-bit arithmetic give the same noise on every run.
    quint32 seed = 7;
    for (int y = 0; y < from.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(source.scanLine(y));
        for (int x = 0; x < from.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            // Rows 0 to 2 of every 15 get a varying alpha and the rest are opaque, so both kinds
            // of row are covered.
            const int alpha = (y / 3) % 5 ? 255 : int(seed >> 8) & 255;
            line[x] = qRgba(int(seed >> 24), int(seed >> 16) & 255, (x * 7 + y) & 255, alpha);
        }
    }
    const VectorUnit widest = _resample_vector_unit();
    // The portable path on one thread is the yardstick; the results after it must match pixel for
    // pixel, with no tolerance.
    _set_resample_threads(1);
    QVERIFY(_set_resample_vector_unit(VectorUnit::Portable));
    const QImage reference = resample(source, to);
    QCOMPARE(reference.size(), to);
    QCOMPARE(reference.format(), QImage::Format_ARGB32_Premultiplied);
    // Premultiplied while read, in either channel order, or premultiplied whole beforehand: the same pixels.
    for (const QImage::Format format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGBA8888,
                                        QImage::Format_RGBA8888_Premultiplied})
        QCOMPARE(resample(source.convertToFormat(format), to), reference);
    int compared = 0;
    for (const VectorUnit unit : {VectorUnit::Sse2, VectorUnit::Avx2, VectorUnit::Avx512}) {
        if (!_resample_supports(unit))
            continue;
        QVERIFY(_set_resample_vector_unit(unit));
        for (const int threads : {1, 2, 3}) {
            _set_resample_threads(threads);
            QCOMPARE(resample(source, to), reference);
            QCOMPARE(resample(source.convertToFormat(QImage::Format_RGBA8888), to), reference);
            ++compared;
        }
    }
    // Both settings outlast this row, so they go back before QSKIP, which returns from the
    // function.
    _set_resample_threads(0);
    QVERIFY(_set_resample_vector_unit(widest));
    if (compared == 0)
        QSKIP("this processor has no vector unit to compare with the portable path");
}

void TestPictureRules::pictures_open_at_their_display_size()
{
    QTemporaryDir dir;
    const auto write = [&](const QString &name, QSize size, const char *format) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::blue);
        const QString path = dir.filePath(name);
        QVERIFY(image.save(path, format));
    };
    write("wide.png", {562, 100}, "PNG");
    write("small.jpg", {40, 30}, "JPG");
    write("flat.bmp", {3000, 2}, "BMP");
    const LoadedPicture wide = load_picture(dir.filePath("wide.png"));
    // The factor 300 / 562 applies to both sides: 100 becomes 53.38, cut to 53.
    QCOMPARE(wide.image.size(), QSize(299, 53));
    QVERIFY(wide.error.isEmpty());
    QCOMPARE(load_picture(dir.filePath("small.jpg")).image.size(), QSize(40, 30));
    // 2 * 0.1 is cut to a height of 0, so the size rule has no answer and loading reports an error
    // with a null image.
    const LoadedPicture flat = load_picture(dir.filePath("flat.bmp"));
    QVERIFY(flat.image.isNull());
    QCOMPARE(flat.error, QStringLiteral("height and width must be > 0"));
}

void TestPictureRules::files_that_are_no_pictures_fail_cleanly_and_at_once()
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath("pipe.png");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // No writer ever opens the pipe: opening it for reading in the usual way would wait for ever.
    LoadedPicture picture = load_picture(fifo);
    QVERIFY(picture.image.isNull());
    QCOMPARE(picture.error, QStringLiteral("not a regular file: '%1'").arg(fifo));

    picture = load_picture(dir.path());
    QVERIFY(picture.image.isNull());
    QCOMPARE(picture.error, QStringLiteral("[Errno 21] Is a directory: '%1'").arg(dir.path()));

    // This device never ends, so reading it to the end would not finish.
    QVERIFY(load_picture(QStringLiteral("/dev/zero")).image.isNull());
    picture = load_picture(dir.filePath("missing.png"));
    QCOMPARE(picture.error, QStringLiteral("[Errno 2] No such file or directory: '%1'").arg(dir.filePath("missing.png")));
    QVERIFY(!load_picture(QString()).error.isEmpty());

    // The suffix promises a PNG; the content has to decide.
    QFile text(dir.filePath("note.png"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("not a picture at all");
    text.close();
    picture = load_picture(text.fileName());
    QVERIFY(picture.image.isNull());
    QVERIFY(picture.error.startsWith(QStringLiteral("cannot identify image file '%1'").arg(text.fileName())));

    // A BMP header claiming 30000 x 30000 pixels: beyond the reader's allocation limit, refused before allocating.
    QByteArray bmp("BM");
    // BMP numbers are little-endian: le32(54) appends 54, 0, 0, 0.
    const auto le32 = [&bmp](quint32 v) { for (int i = 0; i < 4; ++i) bmp.append(char((v >> (8 * i)) & 0xff)); };
    const auto le16 = [&bmp](quint16 v) { bmp.append(char(v & 0xff)); bmp.append(char(v >> 8)); };
    // File header: total size, two reserved fields, and the pixel data's offset, 54 = 14 + 40
    // bytes of headers.
    le32(54 + 16); le16(0); le16(0); le32(54);
    // Info header: its own size, width, height, one plane, 24 bits per pixel, no compression, then
    // 16 bytes of pixel data, resolution and colour counts. At 3 bytes a pixel the claimed size
    // would need 2.7 GB.
    le32(40); le32(30000); le32(30000); le16(1); le16(24); le32(0); le32(16); le32(2835); le32(2835); le32(0); le32(0);
    bmp.append(QByteArray(16, '\0'));
    QFile huge(dir.filePath("huge.bmp"));
    QVERIFY(huge.open(QIODevice::WriteOnly));
    huge.write(bmp);
    huge.close();
    picture = load_picture(huge.fileName());
    QVERIFY(picture.image.isNull());
    QVERIFY(!picture.error.isEmpty());
}

QTEST_MAIN(TestPictureRules)
#include "test_picture_rules.moc"
