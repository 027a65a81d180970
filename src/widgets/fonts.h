#pragma once

#include <QFont>

namespace ui {

// The font of every control: "맑은 고딕" (a Korean face where it is missing), with symbols and emoji from a
// monochrome outline font ahead of the colour emoji font. A colour emoji ignores the text colour, and its
// bitmaps are costly to measure for every window that shows them.
QFont font(int point_size, bool bold = false);

} // namespace ui
