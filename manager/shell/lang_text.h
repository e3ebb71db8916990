// LangText(key): the user-interface text for `key` in the system's language, as a wide
// string (Windows builds only).
#pragma once

#include <string>

std::wstring LangText(const std::string& key);
