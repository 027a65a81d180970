#pragma once

#include <QImage>
#include <QSize>

namespace store {

// A resampling filter: its weight function and the half-width of its window at a scale of 1.
struct ResampleFilter {
    double support;
    double (*weight)(double x);
};

// Lanczos with three lobes, the filter pictures are shown with.
ResampleFilter _resample_filter();

// `source` resampled to `size` (both sides at least 1), separably: rows, then columns. When shrinking, the filter's
// window is widened by the reduction factor so that every source pixel counts. The work is done on premultiplied
// pixels, so that transparent pixels do not darken their neighbours; the result is ARGB32_Premultiplied, or a
// null image for an empty size or source.
QImage resample(const QImage &source, QSize size, const ResampleFilter &filter = _resample_filter());

// The instruction sets the resampler can run on, narrowest first. Every one gives the same pixels; the widest the
// processor offers is chosen at the first use.
enum class VectorUnit { Portable, Sse2, Avx2, Avx512 };
VectorUnit _resample_vector_unit();
bool _resample_supports(VectorUnit unit);
// Test seams: run on a narrower unit (one the processor lacks is refused) and on a given number of threads
// (0 restores the default, one per core).
bool _set_resample_vector_unit(VectorUnit unit);
void _set_resample_threads(int threads);

} // namespace store
