#pragma once

#include <QString>

// Start at login: a desktop entry in the user's autostart directory, which desktops following the XDG
// autostart rules run when the user logs in. Whether the file exists is the whole state.
namespace autostart {

// $XDG_CONFIG_HOME/autostart/tolvik.desktop, with ~/.config when XDG_CONFIG_HOME is unset or not absolute.
QString file_path();
bool enabled();
// Writes or removes the file; on failure the reason, else an empty text.
QString set_enabled(bool on);

// The entry's Exec value for `program`: its bare name when the search path finds this very program under it,
// else its full path, quoted as desktop entries require.
QString exec_value(const QString &program);
QString entry_text(const QString &exec);

} // namespace autostart
