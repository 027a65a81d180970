#pragma once

#include "store/file_io.h"

#include <QString>
#include <optional>
#include <string>

namespace store {

inline constexpr int BACKUPS_KEPT = 14;

// $XDG_DATA_HOME/tolvik/backups, by default ~/.local/share/tolvik/backups.
QString backup_dir();
// Test seam: keep the copies elsewhere; empty goes back to the default.
void set_backup_dir(const QString &dir);

// Where and for which day a write is also kept, decided where the write is handed over.
struct BackupPlan {
    QString dir;
    QString date;
    unsigned long long place = 0;
};
// Whether a write now would be the first of its day at the current place; cheap after the first of the day.
std::optional<BackupPlan> backup_due();
// After a successful write of `text`: keeps it as the plan's copy unless that day's copy at that place was made
// (or tried) already, and prunes. Safe on any thread; failures as for daily_backup.
void keep_backup(const BackupPlan &plan, const file_io::Pieces &text);

// Called after each successful write of the data file with the text written: the first of each day (by the
// store's clock) is also kept as tolvik-YYYY-MM-DD.json, and only the newest BACKUPS_KEPT copies stay. A failure
// prints one line "백업 실패: {e}" on standard output and never reaches the caller.
void daily_backup(const file_io::Pieces &text);

} // namespace store
