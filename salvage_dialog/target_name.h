// The names the salvage dialog proposes beside a source: the copy
// `<name>-salvaged.db` (then `-salvaged-2.db`, `-3`, ...: never a file that
// exists, nor one with a journal beside it) and its SQL text.
#pragma once
#include <string>

// The first free name for the copy of `source`, in the source's folder; the
// source's extension is kept (".db" when it has none).
std::string FreeTargetName(const std::string &source);

// The SQL text beside `target`: its name with the extension ".sql".
std::string SqlTextPath(const std::string &target);
