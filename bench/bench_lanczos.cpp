// Lanczos downscaling of a 4000 x 3000 RGBA picture to 300 x 225, against Pillow's Image.resize(size, LANCZOS)
// (Debian's python3-pil, run with /usr/bin/python3) on the same pixels in the same run. One Pillow process stays up
// and the two take turns round by round, so that a change in the machine's load meets both alike. Prints the mean
// absolute difference per channel from Pillow's output, then on the last line the median of the per-round time
// ratios ours : Pillow's.

#include "store/resample.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

constexpr int IN_W = 4000;
constexpr int IN_H = 3000;
constexpr int OUT_W = 300;
constexpr int OUT_H = 225;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A photograph-like test picture: smooth gradients, fine stripes, hard edges, noise, and a band of varying alpha.
QImage make_picture()
{
    QImage image(IN_W, IN_H, QImage::Format_RGBA8888);
    quint32 seed = 12345;
    for (int y = 0; y < IN_H; ++y) {
        uchar *line = image.scanLine(y);
        for (int x = 0; x < IN_W; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = int(seed >> 27) - 16;
            const int stripes = ((x / 3 + y / 5) % 2) * 60;
            const bool square = (x / 250 + y / 250) % 2 == 0;
            int r = x * 255 / IN_W + noise;
            int g = (square ? 200 : 40) + noise / 2;
            int b = stripes + y * 150 / IN_H + noise;
            int a = 255;
            if (y > IN_H / 2 && y < IN_H * 3 / 4)
                a = std::clamp(int(127 + 127 * std::sin(x / 97.0) + noise), 0, 255);
            line[x * 4 + 0] = uchar(std::clamp(r, 0, 255));
            line[x * 4 + 1] = uchar(std::clamp(g, 0, 255));
            line[x * 4 + 2] = uchar(std::clamp(b, 0, 255));
            line[x * 4 + 3] = uchar(a);
        }
    }
    return image;
}

// Times one resize for every line read, answering with its seconds; writes the last result when its input ends.
const char *PIL_SCRIPT = R"(
import sys, time
from PIL import Image
src, dst = sys.argv[1], sys.argv[2]
with open(src, 'rb') as f:
    im = Image.frombytes('RGBA', (4000, 3000), f.read())
lanczos = getattr(Image, 'Resampling', Image).LANCZOS
out = None
for _ in sys.stdin:
    t = time.perf_counter()
    out = im.resize((300, 225), lanczos)
    print(time.perf_counter() - t, flush=True)
with open(dst, 'wb') as f:
    f.write(out.tobytes())
)";

const char *unit_name(store::VectorUnit unit)
{
    switch (unit) {
    case store::VectorUnit::Avx512:
        return "AVX-512";
    case store::VectorUnit::Avx2:
        return "AVX2";
    case store::VectorUnit::Sse2:
        return "SSE2";
    default:
        return "portable";
    }
}

} // namespace

int main(int argc, char **argv)
{
    const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 9;
    QTemporaryDir dir;
    const QImage picture = make_picture();
    const QString raw = dir.filePath(QStringLiteral("in.rgba"));
    const QString pil_out = dir.filePath(QStringLiteral("out.rgba"));
    {
        QFile file(raw);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        for (int y = 0; y < IN_H; ++y)
            file.write(reinterpret_cast<const char *>(picture.constScanLine(y)), IN_W * 4);
    }

    QProcess python;
    python.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QString::fromUtf8(PIL_SCRIPT), raw, pil_out});
    const auto pillow_round = [&python]() -> double {
        python.write("go\n");
        while (!python.canReadLine()) {
            if (!python.waitForReadyRead(600000))
                return -1.0;
        }
        return python.readLine().trimmed().toDouble();
    };

    // Ours from the same unpremultiplied RGBA pixels to unpremultiplied RGBA, conversions included, as Pillow's are.
    std::vector<double> ours_times;
    std::vector<double> pillow_times;
    std::vector<double> ratios;
    QImage ours;
    for (int i = 0; i < rounds + 1; ++i) {
        const double pillow_seconds = pillow_round();
        if (pillow_seconds <= 0.0) {
            std::fprintf(stderr, "Pillow did not run (is python3-pil installed?)\n");
            return 1;
        }
        const auto start = std::chrono::steady_clock::now();
        ours = store::resample(picture, QSize(OUT_W, OUT_H)).convertToFormat(QImage::Format_RGBA8888);
        const double our_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (i == 0)
            continue; // warm-up
        ours_times.push_back(our_seconds);
        pillow_times.push_back(pillow_seconds);
        ratios.push_back(our_seconds / pillow_seconds);
    }
    python.closeWriteChannel();
    if (!python.waitForFinished(600000) || python.exitCode() != 0)
        return 1;

    QFile file(pil_out);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray reference = file.readAll();
    if (reference.size() != OUT_W * OUT_H * 4)
        return 1;
    double sums[4] = {0, 0, 0, 0};
    int largest = 0;
    int largest_alpha = 0;
    for (int y = 0; y < OUT_H; ++y) {
        const uchar *line = ours.constScanLine(y);
        for (int x = 0; x < OUT_W * 4; ++x) {
            const int d = std::abs(int(line[x]) - int(uchar(reference[y * OUT_W * 4 + x])));
            sums[x % 4] += d;
            if (d > largest) {
                largest = d;
                largest_alpha = uchar(reference[y * OUT_W * 4 + x - x % 4 + 3]);
            }
        }
    }
    const double pixels = double(OUT_W) * OUT_H;
    std::printf("Lanczos %dx%d RGBA -> %dx%d, median of %d rounds\n", IN_W, IN_H, OUT_W, OUT_H, rounds);
    std::printf("ours %.1f ms, Pillow %.1f ms (medians); %d threads at most, vector unit %s\n",
                median(ours_times) * 1000, median(pillow_times) * 1000,
                int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u)),
                unit_name(store::_resample_vector_unit()));
    std::printf("mean absolute difference per channel (of 255): R %.4f G %.4f B %.4f A %.4f; largest %d (at alpha %d)\n",
                sums[0] / pixels, sums[1] / pixels, sums[2] / pixels, sums[3] / pixels, largest, largest_alpha);
    std::printf("mean absolute difference: %.4f\n", (sums[0] + sums[1] + sums[2] + sums[3]) / (4 * pixels));
    std::printf("goal: lanczos-mean-difference %.4f <= 0.1\n", (sums[0] + sums[1] + sums[2] + sums[3]) / (4 * pixels));
    std::printf("goal: lanczos-ratio %.3f <= 0.5\n", median(ratios));
    return 0;
}
