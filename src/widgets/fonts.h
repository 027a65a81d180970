#pragma once

#include <QByteArrayView>
#include <QFont>
#include <QString>
#include <QStringList>

namespace ui {

// The font of every control: "맑은 고딕" (a Korean face where it is missing), with symbols and emoji from a
// monochrome outline font ahead of the colour emoji font. A colour emoji ignores the text colour, and its
// bitmaps are costly to measure for every window that shows them.
QFont font(int point_size, bool bold = false);

// `font` drawn with the hinting its own face carries (on an unscaled screen; Qt hints nothing on a scaled one).
// The desktop's usual setting ("slight") hands outline fonts to FreeType's auto-hinter, which first studies each
// face from about a hundred sample glyphs spread over its file: for a Korean face that keeps some 2 MB of the file
// resident per face (the regular one at start, the bold one with the first title in the list), and the glyphs come
// out no crisper. The application's default font carries this, and every widget's font takes it from there (an
// editor hands its own font on to its document).
// A desktop that turns hinting off is followed instead, as Qt follows it: no hinting runs no auto-hinter either.
QFont hinted(QFont font);

// Whether the desktop turns hinting off for any of `families`: fontconfig's rules (a user's fonts.conf, the
// system's choice), or the X resources that desktop settings write for toolkits (Xft.hintstyle, Xft.hinting).
bool hinting_turned_off(const QStringList &families);

// Whether X resources in the RESOURCE_MANAGER text form ("Xft.hintstyle:\thintnone" lines) turn hinting off.
bool resources_turn_hinting_off(QByteArrayView resources);

} // namespace ui
