// Where the skin pictures lie: the folder "resource\" beside the executable.
#pragma once

#include <string>
#include <string_view>

namespace gs {

// The executable's folder (everything up to and including its last backslash) followed by
// "resource\". A name without a backslash has no folder: the result is "resource\".
std::wstring SkinFolder(std::wstring_view executable_name);

// Collapses runs of backslashes inside a path to one, so that the folder written as
// folder + "\resource\" reads the same as folder + "resource\". The leading pair of a UNC
// or "\\?\" path stays.
std::wstring CollapseSeparators(std::wstring_view path);

}  // namespace gs
