#pragma once

#include <QString>
#include <string>

namespace store {

inline constexpr int BACKUPS_KEPT = 14;

// $XDG_DATA_HOME/tolvik/backups, by default ~/.local/share/tolvik/backups.
QString backup_dir();
// Test seam: keep the copies elsewhere; empty goes back to the default.
void set_backup_dir(const QString &dir);

// Called after each successful write of the data file with the text written: the first of each day (by the
// store's clock) is also kept as tolvik-YYYY-MM-DD.json, and only the newest BACKUPS_KEPT copies stay. A failure
// prints one line "백업 실패: {e}" on standard output and never reaches the caller.
void daily_backup(const std::string &text);

} // namespace store
