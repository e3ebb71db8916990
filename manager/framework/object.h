// The root of the framework's class tree: a virtual destructor and the class name.
#pragma once

#include <string>
#include <typeinfo>

class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;

  // The dynamic class name without namespaces ("GsButton" for a gs::GsButton): window classes
  // and the control dump use it, so a form's window class is its C++ class name.
  std::wstring ClassName() const;
};

// Exposed for the host tests: the unqualified name of a mangled type name.
std::wstring UnqualifiedTypeName(const std::type_info& type);
