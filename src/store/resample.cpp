/*
 * Scales an image to a requested size with a separable filter: one pass resizes each row across, a
 * second blends whole rows down, and a last sweep brings colours back under their alpha. A pass is
 * skipped when the size in its direction stays the same. Each pass turns the filter into a Kernel
 * of source ranges and 16-bit weights, then hands slices of output rows to threads that run the
 * routine of the chosen vector unit. The vertical kernel comes first, since it tells the row pass
 * which source rows are wanted. Vector unit and thread count are process-wide atomics.
 */
#include "store/resample.h"

#include <QSysInfo>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>
#include <atomic>
#include <system_error>
#include <thread>

#if defined(__x86_64__) && defined(__SSE2__)
// The SSE2 routines carry no target attribute, so they depend on this check; the AVX ones name
// their instruction sets themselves and compile even when the build's baseline lacks them.
#define TOLVIK_X86 1
#include <immintrin.h>
#endif

namespace store {

namespace {

// At zero the division would be 0/0, so the limit of sin(x)/x is returned instead.
double sinc(double x)
{
    if (x == 0.0)
        return 1.0;
    x *= M_PI;
    return std::sin(x) / x;
}

// A sinc tapered by a sinc three times wider, and zero beyond three units either way. It dips
// below zero between 1 and 2: at 1.5 it gives about -0.212 * 0.637 = -0.135.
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
    // Upper bound of `count`, and the distance between two output pixels' weights in `weights`;
    // slots past an output pixel's count stay zero.
    int taps = 0;
    // Weights are stored times 2^precision, so a sum of products is shifted right by this much.
    int precision = 0;
    // The range from `first` over `count` pixels stays inside the source, so the routines that
    // read it do no bounds checks.
    std::vector<int> first;
    std::vector<int> count;
    std::vector<int16_t> weights; // taps per output pixel
};

// Works in doubles, makes each output pixel's weights add up to 1, then rounds them all at one
// precision. From 12 pixels to 4 with a support of 3, the scale is 3, the window reaches 9 source
// pixels each way and taps is 19; output pixel 0 is centred at 1.5 and reads source pixels 0 to
// 10. Both sizes must be positive.
Kernel make_kernel(int in_size, int out_size, const ResampleFilter &filter)
{
    const double scale = double(in_size) / out_size;
    // When shrinking, the filter is stretched over the source pixels that one output pixel stands
    // for, or fine detail would alias. When enlarging it keeps its own width: 4 pixels to 8 with a
    // support of 3 still makes 7 taps.
    const double filter_scale = std::max(scale, 1.0);
    const double support = filter.support * filter_scale;
    Kernel kernel;
    kernel.taps = int(std::ceil(support)) * 2 + 1;
    kernel.first.resize(out_size);
    kernel.count.resize(out_size);
    std::vector<double> exact(std::size_t(out_size) * kernel.taps, 0.0);
    double largest = 0.0;
    for (int xx = 0; xx < out_size; ++xx) {
        // Pixel centres lie at half positions, so the middle of output pixel xx is xx + 0.5,
        // carried over to source coordinates.
        const double center = (xx + 0.5) * scale;
        // Near the borders the window is cut to the pixels that exist. Dividing by the total of
        // the remaining weights then keeps a flat area at its brightness.
        const int xmin = std::max(int(center - support + 0.5), 0);
        const int xmax = std::min(int(center + support + 0.5), in_size) - xmin;
        double *k = &exact[std::size_t(xx) * kernel.taps];
        double total = 0.0;
        for (int x = 0; x < xmax; ++x) {
            k[x] = filter.weight((x + xmin - center + 0.5) / filter_scale);
            total += k[x];
        }
        for (int x = 0; x < xmax; ++x) {
            // Weights that cancel out exactly are left unscaled, as dividing by their total would
            // be a division by zero.
            if (total != 0.0)
                k[x] /= total;
            // Taken over all output pixels, because they share one precision, and by magnitude,
            // because negative weights must fit 16 bits too.
            largest = std::max(largest, std::abs(k[x]));
        }
        kernel.first[xx] = xmin;
        kernel.count[xx] = std::max(xmax, 0);
    }
    // Raises the precision while the largest weight, scaled one step further, still fits. A
    // largest weight of 1.0 stops at 14, as 2^15 is one too many; 0.1 reaches 18, where it becomes
    // 26214.
    int precision = 0;
    while (precision < MAX_PRECISION && std::lround(largest * (1 << (precision + 1))) <= WEIGHT_LIMIT)
        ++precision;
    kernel.precision = precision;
    kernel.weights.resize(exact.size());
    for (std::size_t i = 0; i < exact.size(); ++i)
        kernel.weights[i] = int16_t(std::lround(exact[i] * (1 << precision)));
    return kernel;
}

// Undoes the weight scale and clamps, since negative weights can push a sum below 0 or above 255.
// The shift rounds down, so callers start their sums at half a unit to round to nearest: at
// precision 14, 200 * 16384 + 8192 gives 200.
inline uint8_t clip8(int32_t sum, int precision)
{
    const int32_t v = sum >> precision;
    return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Every path adds the same integer products, so every path gives the same bytes; the wide ones only add more of
// them per instruction.

void resample_row_portable(const uint8_t *in, uint8_t *out, int out_width, const Kernel &kernel)
{
    const int32_t half = 1 << (kernel.precision - 1);
    for (int xx = 0; xx < out_width; ++xx) {
        const uint8_t *src = in + std::size_t(kernel.first[xx]) * 4;
        const int16_t *k = &kernel.weights[std::size_t(xx) * kernel.taps];
        // Alpha is filtered with the same weights as the colours, which blends translucent pixels
        // correctly only because the colours are premultiplied.
        int32_t s0 = half, s1 = half, s2 = half, s3 = half;
        for (int x = 0; x < kernel.count[xx]; ++x) {
            s0 += src[x * 4 + 0] * k[x];
            s1 += src[x * 4 + 1] * k[x];
            s2 += src[x * 4 + 2] * k[x];
            s3 += src[x * 4 + 3] * k[x];
        }
        out[xx * 4 + 0] = clip8(s0, kernel.precision);
        out[xx * 4 + 1] = clip8(s1, kernel.precision);
        out[xx * 4 + 2] = clip8(s2, kernel.precision);
        out[xx * 4 + 3] = clip8(s3, kernel.precision);
    }
}

// Handles the bytes from `from` to the end of the row that the wide steps left over. `sums` is the
// caller's scratch buffer, reused from row to row to spare allocations; it is reset here to the
// rounding half.
void resample_column_row_portable(const uint8_t *const *rows, const int16_t *k, int n, int from, int bytes,
                                  uint8_t *out, int precision, std::vector<int32_t> &sums)
{
    const int rest = bytes - from;
    if (rest <= 0)
        return;
    sums.assign(std::size_t(rest), 1 << (precision - 1));
    for (int y = 0; y < n; ++y) {
        const uint8_t *row = rows[y] + from;
        for (int j = 0; j < rest; ++j)
            sums[j] += row[j] * k[y];
    }
    for (int j = 0; j < rest; ++j)
        out[from + j] = clip8(sums[j], precision);
}

#if defined(TOLVIK_X86)

// Puts two weights in every 32-bit lane, the first in the low half, to match the pairwise
// multiply-add. The cast to uint16_t keeps a negative first weight from spreading its sign over
// the second: -1 and 2 give 0x0002ffff.
inline __m128i weight_pair(const int16_t *k)
{
    return _mm_set1_epi32(int32_t(uint16_t(k[0])) | (int32_t(k[1]) << 16));
}

// Taps from `x` on of one output pixel, four, two and one at a time, added to `sum`; the result is stored.
inline void finish_row_pixel(const uint8_t *src, const int16_t *k, int x, int n, __m128i sum, int precision,
                             uint8_t *out)
{
    const __m128i zero = _mm_setzero_si128();
    for (; x + 4 <= n; x += 4) {
        // Pixels 0 2 1 3, then bytes of 0 and 1 interleaved, and of 2 and 3: ready for pairwise multiply-add.
        const __m128i pixels = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(src + x * 4)),
                                                 _MM_SHUFFLE(3, 1, 2, 0));
        const __m128i pairs = _mm_unpacklo_epi8(pixels, _mm_srli_si128(pixels, 8));
        // Widened with zeros, each 32-bit lane holds one channel of two neighbouring pixels, so
        // the multiply-add yields that channel's share of both and `sum` keeps one lane per
        // channel.
        sum = _mm_add_epi32(sum, _mm_madd_epi16(_mm_unpacklo_epi8(pairs, zero), weight_pair(k + x)));
        sum = _mm_add_epi32(sum, _mm_madd_epi16(_mm_unpackhi_epi8(pairs, zero), weight_pair(k + x + 2)));
    }
    for (; x + 2 <= n; x += 2) {
        // Loads just eight bytes, so nothing past the last tap is read, even at the end of the
        // image.
        const __m128i pixels = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(src + x * 4));
        const __m128i pairs = _mm_unpacklo_epi8(pixels, _mm_srli_si128(pixels, 4));
        sum = _mm_add_epi32(sum, _mm_madd_epi16(_mm_unpacklo_epi8(pairs, zero), weight_pair(k + x)));
    }
    // At most one tap is left here. The upper half of each lane is zero in pixel and weight alike,
    // so the second product of each pair adds nothing.
    for (; x < n; ++x) {
        int32_t one;
        std::memcpy(&one, src + x * 4, 4);
        const __m128i pixel = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(one), zero), zero);
        sum = _mm_add_epi32(sum, _mm_madd_epi16(pixel, _mm_set1_epi32(k[x] & 0xffff)));
    }
    // Gives the same result as clip8: the arithmetic shift keeps the sign, the first pack
    // saturates to signed 16 bits, and the second clamps to 0..255.
    sum = _mm_srai_epi32(sum, precision);
    const int32_t result = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(sum, sum), zero));
    std::memcpy(out, &result, 4);
}

void resample_row_sse2(const uint8_t *in, uint8_t *out, int out_width, const Kernel &kernel)
{
    const __m128i half = _mm_set1_epi32(1 << (kernel.precision - 1));
    for (int xx = 0; xx < out_width; ++xx) {
        finish_row_pixel(in + std::size_t(kernel.first[xx]) * 4, &kernel.weights[std::size_t(xx) * kernel.taps], 0,
                         kernel.count[xx], half, kernel.precision, out + xx * 4);
    }
}

// Sums eight taps per step, then leaves up to seven to finish_row_pixel. With 19 taps that is two
// steps here, then one pair and one single tap there.
__attribute__((target("avx2"))) void resample_row_avx2(const uint8_t *in, uint8_t *out, int out_width,
                                                       const Kernel &kernel)
{
    const __m128i half = _mm_set1_epi32(1 << (kernel.precision - 1));
    const __m256i zero = _mm256_setzero_si256();
    // Weight pairs 0 and 2 spread over the two halves, and pairs 1 and 3.
    const __m256i spread_even = _mm256_setr_epi32(0, 0, 0, 0, 2, 2, 2, 2);
    const __m256i spread_odd = _mm256_setr_epi32(1, 1, 1, 1, 3, 3, 3, 3);
    for (int xx = 0; xx < out_width; ++xx) {
        const uint8_t *src = in + std::size_t(kernel.first[xx]) * 4;
        const int16_t *k = &kernel.weights[std::size_t(xx) * kernel.taps];
        const int n = kernel.count[xx];
        __m256i sum = _mm256_setzero_si256();
        int x = 0;
        for (; x + 8 <= n; x += 8) {
            // Each 128-bit half does what the four-pixel step does, on pixels 0-3 and 4-7.
            const __m256i pixels = _mm256_shuffle_epi32(
                _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src + x * 4)), _MM_SHUFFLE(3, 1, 2, 0));
            const __m256i pairs = _mm256_unpacklo_epi8(pixels, _mm256_srli_si256(pixels, 8));
            // Eight weights make four pairs in the low half. The cast leaves the upper half
            // undefined, so the spreads may pick only lanes 0 to 3.
            const __m256i weights =
                _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(k + x)));
            // The low unpack holds pixels 0-1 and 4-5, which belong to weight pairs 0 and 2; the
            // high unpack holds 2-3 and 6-7, for pairs 1 and 3.
            sum = _mm256_add_epi32(sum, _mm256_madd_epi16(_mm256_unpacklo_epi8(pairs, zero),
                                                          _mm256_permutevar8x32_epi32(weights, spread_even)));
            sum = _mm256_add_epi32(sum, _mm256_madd_epi16(_mm256_unpackhi_epi8(pairs, zero),
                                                          _mm256_permutevar8x32_epi32(weights, spread_odd)));
        }
        // The rounding half is added after folding; put into both halves of `sum` beforehand it
        // would count twice.
        const __m128i folded =
            _mm_add_epi32(_mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1)), half);
        finish_row_pixel(src, k, x, n, folded, kernel.precision, out + xx * 4);
    }
}

// The masked forms with every lane selected: the plain ones start from an undefined register, which GCC 12 warns
// about once inlined.
constexpr __mmask16 ALL16 = 0xffff;

// Sums sixteen taps per step in four 128-bit parts and leaves up to fifteen to finish_row_pixel.
__attribute__((target("avx512f,avx512bw"))) void resample_row_avx512(const uint8_t *in, uint8_t *out, int out_width,
                                                                     const Kernel &kernel)
{
    const __m128i half = _mm_set1_epi32(1 << (kernel.precision - 1));
    const __m512i zero = _mm512_setzero_si512();
    // Part p holds pixels 4p to 4p + 3, so its first two take weight pair 2p and its last two pair
    // 2p + 1.
    const __m512i spread_even = _mm512_setr_epi32(0, 0, 0, 0, 2, 2, 2, 2, 4, 4, 4, 4, 6, 6, 6, 6);
    const __m512i spread_odd = _mm512_setr_epi32(1, 1, 1, 1, 3, 3, 3, 3, 5, 5, 5, 5, 7, 7, 7, 7);
    for (int xx = 0; xx < out_width; ++xx) {
        const uint8_t *src = in + std::size_t(kernel.first[xx]) * 4;
        const int16_t *k = &kernel.weights[std::size_t(xx) * kernel.taps];
        const int n = kernel.count[xx];
        __m512i sum = _mm512_setzero_si512();
        int x = 0;
        for (; x + 16 <= n; x += 16) {
            const __m512i pixels = _mm512_maskz_shuffle_epi32(ALL16, _mm512_loadu_si512(src + x * 4),
                                                              _MM_PERM_ENUM(_MM_SHUFFLE(3, 1, 2, 0)));
            const __m512i pairs = _mm512_unpacklo_epi8(pixels, _mm512_bsrli_epi128(pixels, 8));
            // The mask reads only the low eight lanes, which are the sixteen weights of this step;
            // a full load would take 32 and could run past the end of the weights.
            const __m512i weights = _mm512_maskz_loadu_epi32(0x00ff, k + x);
            sum = _mm512_add_epi32(sum, _mm512_madd_epi16(_mm512_unpacklo_epi8(pairs, zero),
                                                          _mm512_maskz_permutexvar_epi32(ALL16, spread_even, weights)));
            sum = _mm512_add_epi32(sum, _mm512_madd_epi16(_mm512_unpackhi_epi8(pairs, zero),
                                                          _mm512_maskz_permutexvar_epi32(ALL16, spread_odd, weights)));
        }
        // The channels repeat every four lanes, so lane i belongs to channel i % 4 and all sixteen
        // fold into the first four. The aligned store requires the 64-byte alignment.
        alignas(64) int32_t lanes[16];
        _mm512_store_si512(lanes, sum);
        for (int i = 4; i < 16; ++i)
            lanes[i % 4] += lanes[i];
        const __m128i folded = _mm_add_epi32(_mm_load_si128(reinterpret_cast<const __m128i *>(lanes)), half);
        finish_row_pixel(src, k, x, n, folded, kernel.precision, out + xx * 4);
    }
}

// One output row as the weighted sum of whole source rows, sixteen bytes at a time from `from`; returns where the
// sixteen-byte steps stopped.
int column_row_sse2(const uint8_t *const *rows, const int16_t *k, int n, int from, int bytes, uint8_t *out,
                    int precision)
{
    const __m128i zero = _mm_setzero_si128();
    int i = from;
    for (; i + 16 <= bytes; i += 16) {
        // Sixteen output bytes need sixteen 32-bit sums, four to a register. All source rows are
        // added before the one store, so the sums never go through memory as they do in the
        // portable loop.
        __m128i s0 = _mm_set1_epi32(1 << (precision - 1)), s1 = s0, s2 = s0, s3 = s0;
        for (int y = 0; y < n; y += 2) {
            // With an odd number of rows the last one is paired with zeros and a zero weight, so
            // neither rows[n] nor k[n] is read.
            const bool single = y + 1 >= n;
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(rows[y] + i));
            const __m128i b = single ? zero : _mm_loadu_si128(reinterpret_cast<const __m128i *>(rows[y + 1] + i));
            const __m128i w = _mm_set1_epi32(int32_t(uint16_t(k[y])) | (single ? 0 : int32_t(k[y + 1]) << 16));
            // Interleaving puts the same byte of two rows side by side, so one multiply-add weighs
            // both.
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
        // s0 to s3 hold bytes 0-3, 4-7, 8-11 and 12-15, so packing them in this order restores the
        // row, and its saturation clamps as clip8 does.
        const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(s0, s1), _mm_packs_epi32(s2, s3));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), packed);
    }
    return i;
}

// The same per 128-bit half: unpacking and packing stay within halves, so the bytes come out in order.
__attribute__((target("avx2"))) int column_row_avx2(const uint8_t *const *rows, const int16_t *k, int n, int bytes,
                                                    uint8_t *out, int precision)
{
    const __m256i zero = _mm256_setzero_si256();
    int i = 0;
    for (; i + 32 <= bytes; i += 32) {
        __m256i s0 = _mm256_set1_epi32(1 << (precision - 1)), s1 = s0, s2 = s0, s3 = s0;
        for (int y = 0; y < n; y += 2) {
            const bool single = y + 1 >= n;
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(rows[y] + i));
            const __m256i b =
                single ? zero : _mm256_loadu_si256(reinterpret_cast<const __m256i *>(rows[y + 1] + i));
            const __m256i w = _mm256_set1_epi32(int32_t(uint16_t(k[y])) | (single ? 0 : int32_t(k[y + 1]) << 16));
            const __m256i lo = _mm256_unpacklo_epi8(a, b);
            const __m256i hi = _mm256_unpackhi_epi8(a, b);
            s0 = _mm256_add_epi32(s0, _mm256_madd_epi16(_mm256_unpacklo_epi8(lo, zero), w));
            s1 = _mm256_add_epi32(s1, _mm256_madd_epi16(_mm256_unpackhi_epi8(lo, zero), w));
            s2 = _mm256_add_epi32(s2, _mm256_madd_epi16(_mm256_unpacklo_epi8(hi, zero), w));
            s3 = _mm256_add_epi32(s3, _mm256_madd_epi16(_mm256_unpackhi_epi8(hi, zero), w));
        }
        s0 = _mm256_srai_epi32(s0, precision);
        s1 = _mm256_srai_epi32(s1, precision);
        s2 = _mm256_srai_epi32(s2, precision);
        s3 = _mm256_srai_epi32(s3, precision);
        const __m256i packed = _mm256_packus_epi16(_mm256_packs_epi32(s0, s1), _mm256_packs_epi32(s2, s3));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i), packed);
    }
    // A multiple of 32: the caller goes on from here with narrower steps.
    return i;
}

// The same scheme on 64 bytes at a time. A row shorter than that returns 0 and is left wholly to
// the narrower routines.
__attribute__((target("avx512f,avx512bw"))) int column_row_avx512(const uint8_t *const *rows, const int16_t *k,
                                                                  int n, int bytes, uint8_t *out, int precision)
{
    const __m512i zero = _mm512_setzero_si512();
    int i = 0;
    for (; i + 64 <= bytes; i += 64) {
        __m512i s0 = _mm512_set1_epi32(1 << (precision - 1)), s1 = s0, s2 = s0, s3 = s0;
        for (int y = 0; y < n; y += 2) {
            const bool single = y + 1 >= n;
            const __m512i a = _mm512_loadu_si512(rows[y] + i);
            const __m512i b = single ? zero : _mm512_loadu_si512(rows[y + 1] + i);
            const __m512i w = _mm512_set1_epi32(int32_t(uint16_t(k[y])) | (single ? 0 : int32_t(k[y + 1]) << 16));
            const __m512i lo = _mm512_unpacklo_epi8(a, b);
            const __m512i hi = _mm512_unpackhi_epi8(a, b);
            s0 = _mm512_add_epi32(s0, _mm512_madd_epi16(_mm512_unpacklo_epi8(lo, zero), w));
            s1 = _mm512_add_epi32(s1, _mm512_madd_epi16(_mm512_unpackhi_epi8(lo, zero), w));
            s2 = _mm512_add_epi32(s2, _mm512_madd_epi16(_mm512_unpacklo_epi8(hi, zero), w));
            s3 = _mm512_add_epi32(s3, _mm512_madd_epi16(_mm512_unpackhi_epi8(hi, zero), w));
        }
        s0 = _mm512_maskz_srai_epi32(ALL16, s0, precision);
        s1 = _mm512_maskz_srai_epi32(ALL16, s1, precision);
        s2 = _mm512_maskz_srai_epi32(ALL16, s2, precision);
        s3 = _mm512_maskz_srai_epi32(ALL16, s3, precision);
        const __m512i packed = _mm512_packus_epi16(_mm512_packs_epi32(s0, s1), _mm512_packs_epi32(s2, s3));
        _mm512_storeu_si512(out + i, packed);
    }
    return i;
}

#endif // TOLVIK_X86

// Where the vector routines are not compiled in, every unit ends up in the default case.
void resample_row(VectorUnit unit, const uint8_t *in, uint8_t *out, int out_width, const Kernel &kernel)
{
    switch (unit) {
#if defined(TOLVIK_X86)
    case VectorUnit::Avx512:
        return resample_row_avx512(in, out, out_width, kernel);
    case VectorUnit::Avx2:
        return resample_row_avx2(in, out, out_width, kernel);
    case VectorUnit::Sse2:
        return resample_row_sse2(in, out, out_width, kernel);
#endif
    default:
        return resample_row_portable(in, out, out_width, kernel);
    }
}

// Chains the routines from wide to narrow, each going on where the one before stopped. For a row
// of 100 bytes AVX-512 covers the first 64, SSE2 the next 32 and the portable loop the last 4.
// Bytes are independent here, so a step may end inside a pixel.
void resample_column_row(VectorUnit unit, const uint8_t *const *rows, const int16_t *k, int n, int bytes,
                         uint8_t *out, int precision, std::vector<int32_t> &sums)
{
    int done = 0;
#if defined(TOLVIK_X86)
    if (unit == VectorUnit::Avx512)
        done = column_row_avx512(rows, k, n, bytes, out, precision);
    else if (unit == VectorUnit::Avx2)
        done = column_row_avx2(rows, k, n, bytes, out, precision);
    if (unit != VectorUnit::Portable)
        done = column_row_sse2(rows, k, n, done, bytes, out, precision);
#else
    (void)unit;
#endif
    resample_column_row_portable(rows, k, n, done, bytes, out, precision, sums);
}

VectorUnit widest_unit()
{
#if defined(TOLVIK_X86)
    // The initialiser of chosen_unit calls this during static initialisation, when the processor
    // data may not have been filled in yet.
    __builtin_cpu_init();
    // Both features are required because the AVX-512 routines are compiled for both.
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw"))
        return VectorUnit::Avx512;
    if (__builtin_cpu_supports("avx2"))
        return VectorUnit::Avx2;
    return VectorUnit::Sse2;
#else
    return VectorUnit::Portable;
#endif
}

std::atomic<VectorUnit> chosen_unit{widest_unit()};
// Zero or less means automatic: one per hardware thread, at most eight.
std::atomic<int> thread_setting{0};

// How a source's rows are read: the fourth byte of every pixel is its alpha, and the colours are either already
// premultiplied or are premultiplied as each row is read.
struct PixelLayout {
    bool premultiply = false;
    bool rgba_order = false;
    // False sends the whole image through a conversion before resampling.
    bool usable = true;
};
constexpr PixelLayout OTHER_LAYOUT{false, false, false};

// On a little-endian machine ARGB32 lies in memory as blue, green, red, alpha and RGBA8888 as red,
// green, blue, alpha. RGB32 and RGBX8888 carry 255 in the fourth byte, so they count as
// premultiplied already.
PixelLayout layout_of(QImage::Format format)
{
    if (QSysInfo::ByteOrder != QSysInfo::LittleEndian)
        return format == QImage::Format_ARGB32_Premultiplied ? PixelLayout{} : OTHER_LAYOUT;
    switch (format) {
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGB32:
        return {false, false, true};
    case QImage::Format_ARGB32:
        return {true, false, true};
    case QImage::Format_RGBA8888_Premultiplied:
    case QImage::Format_RGBX8888:
        return {false, true, true};
    case QImage::Format_RGBA8888:
        return {true, true, true};
    default:
        return OTHER_LAYOUT;
    }
}

// qPremultiply treats red and blue alike, so it serves either channel order.
void premultiply_row(const uchar *in, QRgb *out, int width)
{
    // Copying the whole row first leaves the source untouched and spares opaque pixels everything
    // but a test.
    std::memcpy(out, in, std::size_t(width) * 4);
    for (int x = 0; x < width; ++x) {
        if (qAlpha(out[x]) != 255)
            out[x] = qPremultiply(out[x]);
    }
}

// Splits [0, count) into one slice per thread and runs `work(begin, end)` on each, the last slice on the calling
// thread. Small jobs, or a system that cannot start a thread, run in one piece.
template <typename Work> void in_slices(int count, double cost, Work work)
{
    int threads = thread_setting.load();
    if (threads <= 0)
        threads = int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    // Below about a million multiply-adds a thread costs more than it saves.
    threads = std::min(threads, std::max(1, int(cost / 1e6)));
    threads = std::min(threads, count);
    if (threads <= 1) {
        work(0, count);
        return;
    }
    std::vector<std::thread> helpers;
    // Rounded up so the slices cover everything: 10 rows on 4 threads give 0-3, 3-6, 6-9 and 9-10.
    // The rows can also run out early: 5 rows on 4 threads end with a call of (6, 5), so `work`
    // must treat begin >= end as nothing to do.
    const int slice = (count + threads - 1) / threads;
    int begin = 0;
    for (int t = 0; t < threads - 1; ++t, begin += slice) {
        try {
            // Each thread gets its own copy of `work`, but what that captured by reference is
            // shared, so the joins below must come before returning.
            helpers.emplace_back(work, begin, std::min(count, begin + slice));
        } catch (const std::system_error &) {
            // `begin` still stands at the slice that got no thread, so the call below takes over
            // that slice and all after it.
            break;
        }
    }
    work(begin, count);
    for (std::thread &helper : helpers)
        helper.join();
}

} // namespace

// The support has to match the radius at which lanczos3 drops to zero; a smaller one would cut off
// part of the filter.
ResampleFilter _resample_filter()
{
    return {3.0, &lanczos3};
}

VectorUnit _resample_vector_unit()
{
    return chosen_unit.load();
}

// The comparison needs VectorUnit to list its values from narrowest to widest.
bool _resample_supports(VectorUnit unit)
{
    return unit <= widest_unit();
}

// A unit the processor lacks is refused and the former choice stays, since its instructions could
// not be executed.
bool _set_resample_vector_unit(VectorUnit unit)
{
    if (!_resample_supports(unit))
        return false;
    chosen_unit = unit;
    return true;
}

// Sets an upper limit, not a fixed number: in_slices still lowers it for small jobs or few rows.
void _set_resample_threads(int threads)
{
    thread_setting = threads;
}

// Returns a null image for a null source, an empty size or a buffer that cannot be allocated.
QImage resample(const QImage &source, QSize size, const ResampleFilter &filter)
{
    if (source.isNull() || size.width() <= 0 || size.height() <= 0)
        return {};
    const int in_w = source.width();
    const int in_h = source.height();
    const int out_w = size.width();
    const int out_h = size.height();
    // Read once, so all rows of this call use the same unit even if the setting changes meanwhile.
    const VectorUnit unit = chosen_unit.load();

    // Pictures arrive in a handful of 8-bit formats with alpha in the fourth byte. Those are premultiplied row by
    // row as the rows are read, on the threads that read them, and keep their channel order until the small result
    // is converted: converting a whole photograph up front costs more than resampling it.
    PixelLayout layout = layout_of(source.format());
    QImage in = source;
    // Rows are premultiplied only in the row pass. When the width stays the same that pass does
    // not run, so such an image is converted whole here.
    if (!layout.usable || (layout.premultiply && out_w == in_w)) {
        in = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (in.isNull())
            return {};
        layout = layout_of(in.format());
    }
    const QImage::Format work_format =
        layout.rgba_order ? QImage::Format_RGBA8888_Premultiplied : QImage::Format_ARGB32_Premultiplied;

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
            // Window starts and ends never move back from one output row to the next, so the first
            // and last windows bound all the others.
            first_row = vertical.first.front();
            last_row = vertical.first.back() + vertical.count.back();
        }
        // At least one row, because a QImage of height zero is null and would look like a failed
        // allocation.
        rows = QImage(out_w, std::max(last_row - first_row, 1), work_format);
        if (rows.isNull())
            return {};
        const uchar *in_bits = in.constBits();
        // bits() can detach the image, so it is called once before the threads start; they then
        // write separate rows through the raw pointer.
        uchar *row_bits = rows.bits();
        const qsizetype in_stride = in.bytesPerLine();
        const qsizetype row_stride = rows.bytesPerLine();
        in_slices(last_row - first_row, double(last_row - first_row) * out_w * horizontal.taps,
                  [&](int begin, int end) {
                      // One buffer per slice, so threads never share it; it stays empty when the
                      // source needs no premultiplying.
                      std::vector<QRgb> premultiplied(layout.premultiply ? std::size_t(in_w) : 0);
                      for (int y = begin; y < end; ++y) {
                          // `y` counts from first_row in the source but from zero in `rows`.
                          const uchar *line = in_bits + (first_row + y) * in_stride;
                          if (layout.premultiply) {
                              premultiply_row(line, premultiplied.data(), in_w);
                              line = reinterpret_cast<const uchar *>(premultiplied.data());
                          }
                          resample_row(unit, line, row_bits + y * row_stride, out_w, horizontal);
                      }
                  });
        row_offset = first_row;
    } else {
        rows = in;
    }
    QImage out;
    if (out_h != in_h) {
        out = QImage(out_w, out_h, work_format);
        if (out.isNull())
            return {};
        const uchar *row_bits = rows.constBits();
        uchar *out_bits = out.bits();
        const qsizetype row_stride = rows.bytesPerLine();
        const qsizetype out_stride = out.bytesPerLine();
        in_slices(out_h, double(out_h) * out_w * vertical.taps, [&](int begin, int end) {
            std::vector<const uint8_t *> taps(std::size_t(vertical.taps));
            std::vector<int32_t> sums;
            for (int yy = begin; yy < end; ++yy) {
                const int n = vertical.count[yy];
                // The kernel counts rows of the full source, while `rows` starts at row_offset, so
                // the offset is taken off.
                for (int y = 0; y < n; ++y)
                    taps[y] = row_bits + (vertical.first[yy] - row_offset + y) * row_stride;
                resample_column_row(unit, taps.data(), &vertical.weights[std::size_t(yy) * vertical.taps], n,
                                    out_w * 4, out_bits + yy * out_stride, vertical.precision, sums);
            }
        });
    } else {
        out = rows;
    }
    // The filter's negative lobes can push a colour above its alpha, which no premultiplied pixel may hold. Alpha
    // is the fourth byte in either channel order.
    for (int y = 0; y < out_h; ++y) {
        // `out` may still share its pixels with `source` when no pass ran; scanLine detaches it,
        // so the clamp writes to a copy.
        uchar *line = out.scanLine(y);
        for (int x = 0; x < out_w; ++x) {
            uchar *p = line + x * 4;
            // With an alpha of 255 no byte can exceed it, so opaque pixels are skipped.
            if (p[3] != 255) {
                p[0] = std::min(p[0], p[3]);
                p[1] = std::min(p[1], p[3]);
                p[2] = std::min(p[2], p[3]);
            }
        }
    }
    // Needed after work in RGBA order, and for an RGB32 source whose size did not change.
    if (out.format() != QImage::Format_ARGB32_Premultiplied)
        out = out.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return out;
}

} // namespace store
