// The language texts name a drive or a path by the marker "%??%".
#pragma once

#include <string>

// `text` with every "%??%" replaced by `value`; a value holding the marker is not expanded again.
std::wstring ReplaceMarker(const std::wstring& text, const std::wstring& value);
