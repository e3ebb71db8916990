// Components: the owner tree (an owner destroys what it owns) and the deferred destruction
// that lets a control be destroyed from inside its own message handler.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "framework/alive.h"
#include "framework/object.h"

class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* owner);
  // Destroys the components it owns, last created first, and leaves its owner.
  ~TComponent() override;

  TComponent* Owner() const { return owner_; }
  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Components(int index) const { return components_.at(index); }
  const std::wstring& Name() const { return name_; }
  void SetName(const std::wstring& name) { name_ = name; }
  intptr_t Tag() const { return tag_; }
  void SetTag(intptr_t tag) { tag_ = tag; }
  bool Destroying() const { return destroying_; }

  void InsertComponent(TComponent* component);
  void RemoveComponent(TComponent* component);

  // Destroys the component once no message handler of it (or of a component it owns or
  // parents) is running any more: the way to destroy a control from its own event handler.
  // A control leaves its parent at once, so it is neither painted nor iterated any more.
  void Release();
  bool Releasing() const { return releasing_; }

  // True while a message handler of this component or of one of its own runs.
  virtual bool Busy() const;

 protected:
  virtual void BeforeRelease() {}
  TAliveList& Alive() { return alive_; }
  // Destroys the components it owns now, last created first.
  void DestroyComponents();

 private:
  friend class TComponentPin;
  TComponent* owner_ = nullptr;
  std::vector<TComponent*> components_;
  std::wstring name_;
  intptr_t tag_ = 0;
  bool destroying_ = false;
  bool releasing_ = false;
  int pins_ = 0;
  TAliveList alive_;
};

// The one way the framework destroys a component it holds a pointer to (an owned component,
// a parented control, a released one): the component leaves its owner and parent itself.
void DestroyComponent(TComponent* component);

// Marks a component busy while a frame that dispatches to it is on the stack, and tells that
// frame whether the component still exists.
class TComponentPin {
 public:
  explicit TComponentPin(TComponent* component);
  ~TComponentPin();
  bool Alive() const { return guard_.Alive(); }

 private:
  TComponent* component_;
  TAliveGuard guard_;
};

// Destroys the released components that are no longer busy, when no message is being handled
// (the message loop and the outermost window procedure call it after each message).
void DrainReleasedComponents();

// Marks a message being handled (window and timer procedures): nothing released is destroyed
// until the outermost one ends.
class TDispatchScope {
 public:
  TDispatchScope();
  ~TDispatchScope();
  TDispatchScope(const TDispatchScope&) = delete;
  TDispatchScope& operator=(const TDispatchScope&) = delete;
};
