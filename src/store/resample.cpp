#include "store/resample.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace store {

namespace {

double sinc(double x)
{
    if (x == 0.0)
        return 1.0;
    x *= M_PI;
    return std::sin(x) / x;
}

double lanczos3(double x)
{
    return (x >= -3.0 && x < 3.0) ? sinc(x) * sinc(x / 3.0) : 0.0;
}

// Integer weights share one fixed-point scale, as large as lets the largest weight fit 16 bits signed: pixel pairs
// times weight pairs then add up in 32-bit lanes, and 255 times the sum of |weights| stays far below 2^31.
constexpr int MAX_PRECISION = 22;
constexpr int WEIGHT_LIMIT = (1 << 15) - 1;

// For each output pixel along one axis: the first source pixel it reads, how many, and their integer weights.
struct Kernel {
    int taps = 0;
    int precision = 0;
    std::vector<int> first;
    std::vector<int> count;
    std::vector<int16_t> weights; // taps per output pixel
};

Kernel make_kernel(int in_size, int out_size, const ResampleFilter &filter)
{
    const double scale = double(in_size) / out_size;
    const double filter_scale = std::max(scale, 1.0);
    const double support = filter.support * filter_scale;
    Kernel kernel;
    kernel.taps = int(std::ceil(support)) * 2 + 1;
    kernel.first.resize(out_size);
    kernel.count.resize(out_size);
    std::vector<double> exact(std::size_t(out_size) * kernel.taps, 0.0);
    double largest = 0.0;
    for (int xx = 0; xx < out_size; ++xx) {
        const double center = (xx + 0.5) * scale;
        const int xmin = std::max(int(center - support + 0.5), 0);
        const int xmax = std::min(int(center + support + 0.5), in_size) - xmin;
        double *k = &exact[std::size_t(xx) * kernel.taps];
        double total = 0.0;
        for (int x = 0; x < xmax; ++x) {
            k[x] = filter.weight((x + xmin - center + 0.5) / filter_scale);
            total += k[x];
        }
        for (int x = 0; x < xmax; ++x) {
            if (total != 0.0)
                k[x] /= total;
            largest = std::max(largest, std::abs(k[x]));
        }
        kernel.first[xx] = xmin;
        kernel.count[xx] = std::max(xmax, 0);
    }
    int precision = 0;
    while (precision < MAX_PRECISION && std::lround(largest * (1 << (precision + 1))) <= WEIGHT_LIMIT)
        ++precision;
    kernel.precision = precision;
    kernel.weights.resize(exact.size());
    for (std::size_t i = 0; i < exact.size(); ++i)
        kernel.weights[i] = int16_t(std::lround(exact[i] * (1 << precision)));
    return kernel;
}

inline uint8_t clip8(int32_t sum, int precision)
{
    const int32_t v = sum >> precision;
    return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// One row of 4-byte pixels, resampled along itself.
void resample_row(const uint8_t *in, uint8_t *out, int out_width, const Kernel &kernel)
{
    const int32_t half = 1 << (kernel.precision - 1);
    for (int xx = 0; xx < out_width; ++xx) {
        const uint8_t *src = in + std::size_t(kernel.first[xx]) * 4;
        const int16_t *k = &kernel.weights[std::size_t(xx) * kernel.taps];
        const int n = kernel.count[xx];
        int x = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        __m128i sum = _mm_set1_epi32(half);
        for (; x + 4 <= n; x += 4) {
            // Pixels 0 2 1 3, then bytes of 0 and 1 interleaved, and of 2 and 3: ready for pairwise multiply-add.
            const __m128i pixels = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(src + x * 4)),
                                                     _MM_SHUFFLE(3, 1, 2, 0));
            const __m128i pairs = _mm_unpacklo_epi8(pixels, _mm_srli_si128(pixels, 8));
            const __m128i w01 = _mm_set1_epi32(int32_t(uint16_t(k[x])) | (int32_t(k[x + 1]) << 16));
            const __m128i w23 = _mm_set1_epi32(int32_t(uint16_t(k[x + 2])) | (int32_t(k[x + 3]) << 16));
            sum = _mm_add_epi32(sum, _mm_madd_epi16(_mm_unpacklo_epi8(pairs, zero), w01));
            sum = _mm_add_epi32(sum, _mm_madd_epi16(_mm_unpackhi_epi8(pairs, zero), w23));
        }
        for (; x + 2 <= n; x += 2) {
            const __m128i pixels = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(src + x * 4));
            const __m128i pairs = _mm_unpacklo_epi8(pixels, _mm_srli_si128(pixels, 4));
            const __m128i w01 = _mm_set1_epi32(int32_t(uint16_t(k[x])) | (int32_t(k[x + 1]) << 16));
            sum = _mm_add_epi32(sum, _mm_madd_epi16(_mm_unpacklo_epi8(pairs, zero), w01));
        }
        for (; x < n; ++x) {
            int32_t one;
            std::memcpy(&one, src + x * 4, 4);
            const __m128i pixel = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(one), zero), zero);
            sum = _mm_add_epi32(sum, _mm_madd_epi16(pixel, _mm_set1_epi32(k[x] & 0xffff)));
        }
        sum = _mm_srai_epi32(sum, kernel.precision);
        const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(sum, sum), zero);
        const int32_t result = _mm_cvtsi128_si32(packed);
        std::memcpy(out + xx * 4, &result, 4);
#else
        int32_t s0 = half, s1 = half, s2 = half, s3 = half;
        for (; x < n; ++x) {
            s0 += src[x * 4 + 0] * k[x];
            s1 += src[x * 4 + 1] * k[x];
            s2 += src[x * 4 + 2] * k[x];
            s3 += src[x * 4 + 3] * k[x];
        }
        out[xx * 4 + 0] = clip8(s0, kernel.precision);
        out[xx * 4 + 1] = clip8(s1, kernel.precision);
        out[xx * 4 + 2] = clip8(s2, kernel.precision);
        out[xx * 4 + 3] = clip8(s3, kernel.precision);
#endif
    }
}

// One output row as the weighted sum of whole source rows; `rows` point at the rows the kernel names.
void resample_column_row(const uint8_t *const *rows, const int16_t *k, int n, int bytes, uint8_t *out, int precision,
                         std::vector<int32_t> &sums)
{
    const int32_t half = 1 << (precision - 1);
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= bytes; i += 16) {
        __m128i s0 = _mm_set1_epi32(half), s1 = s0, s2 = s0, s3 = s0;
        int y = 0;
        for (; y < n; y += 2) {
            const bool single = y + 1 >= n;
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(rows[y] + i));
            const __m128i b = single ? zero : _mm_loadu_si128(reinterpret_cast<const __m128i *>(rows[y + 1] + i));
            const __m128i w = _mm_set1_epi32(int32_t(uint16_t(k[y])) | (single ? 0 : int32_t(k[y + 1]) << 16));
            const __m128i lo = _mm_unpacklo_epi8(a, b);
            const __m128i hi = _mm_unpackhi_epi8(a, b);
            s0 = _mm_add_epi32(s0, _mm_madd_epi16(_mm_unpacklo_epi8(lo, zero), w));
            s1 = _mm_add_epi32(s1, _mm_madd_epi16(_mm_unpackhi_epi8(lo, zero), w));
            s2 = _mm_add_epi32(s2, _mm_madd_epi16(_mm_unpacklo_epi8(hi, zero), w));
            s3 = _mm_add_epi32(s3, _mm_madd_epi16(_mm_unpackhi_epi8(hi, zero), w));
        }
        s0 = _mm_srai_epi32(s0, precision);
        s1 = _mm_srai_epi32(s1, precision);
        s2 = _mm_srai_epi32(s2, precision);
        s3 = _mm_srai_epi32(s3, precision);
        const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(s0, s1), _mm_packs_epi32(s2, s3));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), packed);
    }
#endif
    const int rest = bytes - i;
    if (rest <= 0)
        return;
    sums.assign(std::size_t(rest), half);
    for (int y = 0; y < n; ++y) {
        const uint8_t *row = rows[y] + i;
        for (int j = 0; j < rest; ++j)
            sums[j] += row[j] * k[y];
    }
    for (int j = 0; j < rest; ++j)
        out[i + j] = clip8(sums[j], precision);
}

} // namespace

ResampleFilter _resample_filter()
{
    return {3.0, &lanczos3};
}

QImage resample(const QImage &source, QSize size, const ResampleFilter &filter)
{
    if (source.isNull() || size.width() <= 0 || size.height() <= 0)
        return {};
    QImage in = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (in.isNull())
        return {};
    const int in_w = in.width();
    const int in_h = in.height();
    const int out_w = size.width();
    const int out_h = size.height();

    QImage rows;
    int row_offset = 0;
    Kernel vertical;
    if (out_h != in_h)
        vertical = make_kernel(in_h, out_h, filter);
    if (out_w != in_w) {
        const Kernel horizontal = make_kernel(in_w, out_w, filter);
        // Only the source rows that the column pass reads are worth resampling.
        int first_row = 0;
        int last_row = in_h;
        if (out_h != in_h) {
            first_row = vertical.first.front();
            last_row = vertical.first.back() + vertical.count.back();
        }
        rows = QImage(out_w, std::max(last_row - first_row, 1), QImage::Format_ARGB32_Premultiplied);
        if (rows.isNull())
            return {};
        for (int y = first_row; y < last_row; ++y)
            resample_row(in.constScanLine(y), rows.scanLine(y - first_row), out_w, horizontal);
        row_offset = first_row;
    } else {
        rows = in;
    }
    QImage out;
    if (out_h != in_h) {
        out = QImage(out_w, out_h, QImage::Format_ARGB32_Premultiplied);
        if (out.isNull())
            return {};
        std::vector<const uint8_t *> taps(std::size_t(vertical.taps));
        std::vector<int32_t> sums;
        for (int yy = 0; yy < out_h; ++yy) {
            const int n = vertical.count[yy];
            for (int y = 0; y < n; ++y)
                taps[y] = rows.constScanLine(vertical.first[yy] - row_offset + y);
            resample_column_row(taps.data(), &vertical.weights[std::size_t(yy) * vertical.taps], n, out_w * 4,
                                out.scanLine(yy), vertical.precision, sums);
        }
    } else {
        out = rows;
    }
    // The filter's negative lobes can push a colour above its alpha, which no premultiplied pixel may hold.
    for (int y = 0; y < out_h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out_w; ++x) {
            const QRgb p = line[x];
            const int a = qAlpha(p);
            if (a != 255)
                line[x] = qRgba(std::min(qRed(p), a), std::min(qGreen(p), a), std::min(qBlue(p), a), a);
        }
    }
    return out;
}

} // namespace store
