/*
 * Turns a type's mangled name into the bare class name that ClassName answers, using the C++ ABI
 * demangler.
 */
#include "framework/object.h"

#include <cxxabi.h>
#include <stdlib.h>

std::wstring UnqualifiedTypeName(const std::type_info& type) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  // If demangling fails, the raw name is used as it is.
  std::string name = (status == 0 && demangled != nullptr) ? demangled : type.name();
  free(demangled);
  // Strip namespaces, but only at the top level: template arguments keep theirs.
  int depth = 0;
  size_t start = 0;
  // Example: "gs::Box<ns::T>" becomes "Box<ns::T>", because the "::" inside angle brackets sits at
  // depth 1.
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '<') ++depth;
    if (name[i] == '>') --depth;
    if (depth == 0 && name[i] == ':' && i + 1 < name.size() && name[i + 1] == ':') start = i + 2;
  }
  name.erase(0, start);
  return std::wstring(name.begin(), name.end());
}

std::wstring TObject::ClassName() const { return UnqualifiedTypeName(typeid(*this)); }
