// Finding the terminal description named by TERM.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runner/base/environment.hpp"
#include "runner/terminal/terminfo/description.hpp"

namespace runner {

// The directories searched, in order: TERMINFO when set; then each entry of
// TERMINFO_DIRS (an empty entry meaning /usr/share/terminfo), or, when that
// is not set, $HOME/.terminfo, /etc/terminfo, /lib/terminfo,
// /usr/share/terminfo and /boot/system/data/terminfo.
std::vector<std::filesystem::path> terminfo_directories(const EnvLookup& env);

// The first existing file {dir}/{c}/{name} or {dir}/{h}/{name} over the
// existing directories, {c} being the name's first character and {h} its
// code in lowercase hexadecimal.
std::optional<std::filesystem::path> find_terminfo_file(std::string_view name,
                                                        const EnvLookup& env);

// The description for this environment: the file TERM names, read and
// valid; else the built-in "cygwin" one when TERM is set and MSYSCON is
// "mintty.exe"; else none. An unset TERM gives none at once.
std::optional<TerminfoDescription> find_terminal_description(const EnvLookup& env);

}  // namespace runner
