#pragma once

class VirtualList;

// Screen readers see a VirtualList as a list of items, one per row of its ListCursor's rows, whether or not the
// row is built as a widget: named, described, with the row's commands as actions and its glyph as a button.
namespace list_accessibility {

void install();
// The keyboard moved the current row: a screen reader follows it while the list has the focus.
void current_moved(VirtualList *list, int row);
// The list was redrawn: items of notes no longer listed go, and the others announce a new name or description.
void rows_changed(VirtualList *list);

} // namespace list_accessibility
