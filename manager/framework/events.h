// Method-pointer events: an object and one of its member functions, bound at compile time.
// Two events are equal when they call the same member function on the same object, so a
// handler can be stored, compared with the one installed and chained: keep the previous
// event, install your own, and call the previous one from it.
#pragma once

template <typename... Args>
class TEvent {
 public:
  using Code = void (*)(void* data, Args... args);

  constexpr TEvent() = default;

  // TEvent<...>::Of<&TForm1::Button1Click>(this)
  template <auto Method, typename Object>
  static TEvent Of(Object* object) {
    return TEvent(&Thunk<Method, Object>, object);
  }

  bool Assigned() const { return code_ != nullptr; }
  explicit operator bool() const { return Assigned(); }

  // Does nothing when unassigned.
  void operator()(Args... args) const {
    if (code_ != nullptr) code_(data_, static_cast<Args>(args)...);
  }

  void* Data() const { return data_; }
  Code GetCode() const { return code_; }

  bool operator==(const TEvent& other) const { return code_ == other.code_ && data_ == other.data_; }

 private:
  TEvent(Code code, void* data) : code_(code), data_(data) {}

  template <auto Method, typename Object>
  static void Thunk(void* data, Args... args) {
    (static_cast<Object*>(data)->*Method)(static_cast<Args>(args)...);
  }

  Code code_ = nullptr;
  void* data_ = nullptr;
};
