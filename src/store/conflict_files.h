#pragma once

#include <QString>
#include <QStringList>

namespace store {

// Whether `name` is a sync engine's conflict copy of the file named `data_name` (the data file's own name, such as
// "tolvik.json"): Syncthing's "tolvik.sync-conflict-20270104-120000-ABCDEFG.json", Nextcloud's and ownCloud's
// "tolvik (conflicted copy 2027-01-04 120000).json", Dropbox's "tolvik (Kim's conflicted copy 2027-01-04).json"
// and "tolvik (conflicted copy 2027-01-04).json".
bool is_conflict_copy(const QString &name, const QString &data_name);

// The conflict copies of the data file `target` (a resolved path) beside it, oldest name first.
QStringList conflict_copies_of(const QString &target);

// Moves a merged conflict copy into merged_dir() (made 0700, the file 0600), keeping its name unless one of that
// name is there already. False when it could not be moved.
bool move_to_merged(const QString &path);

} // namespace store
