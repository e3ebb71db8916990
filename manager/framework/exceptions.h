// Framework errors are exceptions that the message loop shows; programming errors are
// assertions that name the failed expression and the source file.
#pragma once

#include <exception>
#include <string>

class Exception : public std::exception {
 public:
  explicit Exception(std::wstring message);
  const std::wstring& Message() const { return message_; }
  const char* what() const noexcept override { return narrow_.c_str(); }

 private:
  std::wstring message_;
  std::string narrow_;
};

class EAssertionFailed : public Exception {
 public:
  using Exception::Exception;
};

class EInvalidOperation : public Exception {
 public:
  using Exception::Exception;
};

class EInvalidGraphicOperation : public Exception {
 public:
  using Exception::Exception;
};

class EOutOfResources : public Exception {
 public:
  using Exception::Exception;
};

// Throws EAssertionFailed: "Assertion failed: <expression> (<file name>, line <n>)".
[[noreturn]] void AssertionFailed(const char* expression, const char* file, int line);

// The message of any exception, wide; "" for an unknown one.
std::wstring ExceptionMessage(const std::exception& error);

#define MV_ASSERT(expression) \
  ((expression) ? static_cast<void>(0) : ::AssertionFailed(#expression, __FILE__, __LINE__))
