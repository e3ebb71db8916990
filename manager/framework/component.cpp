/*
 * Keeps the owner tree and the queue of released components. Release hides the component through
 * BeforeRelease and queues it; DrainReleasedComponents later destroys the queued components that
 * are not busy, but only while no TDispatchScope is alive. Destruction goes through
 * DestroyComponent, and the destructor unlinks the component from its owner and from the queue, so
 * a queued component that its owner destroys leaves no entry behind.
 */
#include "framework/component.h"

#include <algorithm>
#include <memory>

#include "framework/exceptions.h"
#include "framework/hooks.h"
#include "framework/window_procedure.h"

namespace {

std::vector<TComponent*>& ReleaseQueue() {
  static std::vector<TComponent*> queue;
  return queue;
}

// The number of live TDispatchScope objects; nested window procedures raise it above one.
int g_dispatch_depth = 0;

}  // namespace

void DestroyComponent(TComponent* component) {
  // The component's destructor takes it out of its owner and its parent.
  std::unique_ptr<TComponent> destroyed(component);
}

TComponent::TComponent(TComponent* owner) {
  if (owner != nullptr) owner->InsertComponent(this);
}

TComponent::~TComponent() {
  // Set before the owned components go, so that a Release during this teardown is ignored.
  destroying_ = true;
  // Owned components go first, while this object is still whole; each one's destructor calls
  // RemoveComponent on this, which shrinks components_ until DestroyComponents' loop ends.
  DestroyComponents();
  if (owner_ != nullptr) owner_->RemoveComponent(this);
  if (releasing_) {
    auto& queue = ReleaseQueue();
    queue.erase(std::remove(queue.begin(), queue.end(), this), queue.end());
  }
}

void TComponent::DestroyComponents() {
  while (!components_.empty()) DestroyComponent(components_.back());
}

void TComponent::InsertComponent(TComponent* component) {
  // A component may have only one owner; InsertComponent does not detach it from a previous one.
  MV_ASSERT(component != nullptr && component->owner_ == nullptr);
  components_.push_back(component);
  component->owner_ = this;
}

void TComponent::RemoveComponent(TComponent* component) {
  auto it = std::find(components_.begin(), components_.end(), component);
  if (it == components_.end()) return;
  components_.erase(it);
  component->owner_ = nullptr;
}

void TComponent::Release() {
  // A second Release, or one during destruction, does nothing, so a component is queued at most
  // once.
  if (releasing_ || destroying_) return;
  releasing_ = true;
  BeforeRelease();
  ReleaseQueue().push_back(this);
}

bool TComponent::Busy() const {
  // Busy when pinned itself or when any owned component, at any depth, is pinned, so an owner is
  // not destroyed under a child's running handler.
  if (pins_ > 0) return true;
  for (TComponent* component : components_) {
    if (component->Busy()) return true;
  }
  return false;
}

// The guard tells the destructor whether the component was destroyed while pinned; if it was,
// pins_ is gone and is left alone.
TComponentPin::TComponentPin(TComponent* component) : component_(component), guard_(component->alive_) {
  ++component_->pins_;
}

TComponentPin::~TComponentPin() {
  if (guard_.Alive()) --component_->pins_;
}

TDispatchScope::TDispatchScope() { ++g_dispatch_depth; }
TDispatchScope::~TDispatchScope() { --g_dispatch_depth; }

void DrainReleasedComponents() {
  // draining stops a second drain from starting while one is running, for instance from a
  // destructor that dispatches messages.
  static bool draining = false;
  // Only between messages: a handler further up the stack may still use what it released.
  if (draining || g_dispatch_depth > 0) return;
  draining = true;
  auto& queue = ReleaseQueue();
  bool progress = true;
  while (progress) {
    progress = false;
    // After each destruction the scan starts again from the front, because destructors can take
    // other entries out of the queue and shift the indices.
    for (size_t i = 0; i < queue.size(); ++i) {
      TComponent* component = queue[i];
      if (component->Busy()) continue;
      queue.erase(queue.begin() + static_cast<std::ptrdiff_t>(i));
      try {
        DestroyComponent(component);
      } catch (...) {
        HandleFrameworkException();
      }
      progress = true;
      break;
    }
  }
  DestroyDoomedWindows();
  draining = false;
}
