#pragma once

#include <string>

// File steps shared by the data file and its backups.
namespace store::file_io {

// The directory part of a path: "." for a bare name.
std::string directory_of(const std::string &path);

// Writes `bytes` to a fresh file of mode 0600 in `dir`, flushed to disk. `temp` names it, also after a failure
// (then it is gone again and `error` says why).
bool write_temporary(const std::string &dir, const std::string &bytes, std::string &temp, int &error);

} // namespace store::file_io
