// The program's manual page and its bash completion, made from the same tables as its help
// (the commands with their options, the exit codes, the environment), so that neither can
// fall behind the program. The build writes both; `tdconnect --man` and
// `tdconnect --completion` print them.
#pragma once

#include <string>

namespace tdtool {

// tdconnect(1) in man(7) form.
std::string ManPage();
// A bash completion script for tdconnect: commands, sub-commands and each command's options.
std::string BashCompletion();

} // namespace tdtool
