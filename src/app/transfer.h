#pragma once

#include <QByteArray>
#include <QString>

class ManagerWindow;

namespace app {

struct Command;

// tolvik --export DIR [--trash]: reads the data file only, so it works beside a running copy and never writes
// the data file. Exit status 0, or 1 with one line on standard error.
int run_export(const Command &command);

// tolvik --import PATH: the running copy adds the notes, or, when none runs, this process does, holding the
// one-copy lock for that one write. Prints the counts; exit status 0, or 1 when nothing could be added.
int run_import(const Command &command);

// In the running copy: adds what `path` holds as new notes (the first few opened as windows) after keeping a
// backup, and gives the answer line for the asking side.
QByteArray import_into_manager(ManagerWindow &manager, const QString &path);

// Imported notes opened as windows at once; the rest wait in the list, so that a large import does not bury the
// desktop under windows.
inline constexpr int IMPORTED_WINDOWS_OPENED = 30;

} // namespace app
