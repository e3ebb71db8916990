// Lets code that called an event handler find out whether the handler destroyed the object
// it was called for. The object owns a TAliveList; each dispatching frame puts a TAliveGuard
// on its stack; the list's destruction marks every guard dead, and the frame stops touching
// the object.
#pragma once

class TAliveGuard;

class TAliveList {
 public:
  TAliveList() = default;
  TAliveList(const TAliveList&) = delete;
  TAliveList& operator=(const TAliveList&) = delete;
  ~TAliveList();

  bool HasGuards() const { return head_ != nullptr; }

 private:
  friend class TAliveGuard;
  TAliveGuard* head_ = nullptr;
};

// The list keeps the address of a guard on the stack on purpose: the guard unlinks itself.
#if defined(__GNUC__) && __GNUC__ >= 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif
class TAliveGuard {
 public:
  explicit TAliveGuard(TAliveList& list) : list_(&list), next_(list.head_) { list.head_ = this; }
  TAliveGuard(const TAliveGuard&) = delete;
  TAliveGuard& operator=(const TAliveGuard&) = delete;
  ~TAliveGuard();

  bool Alive() const { return list_ != nullptr; }

 private:
  friend class TAliveList;
  TAliveList* list_;
  TAliveGuard* next_;
};
#if defined(__GNUC__) && __GNUC__ >= 12
#pragma GCC diagnostic pop
#endif

inline TAliveList::~TAliveList() {
  for (TAliveGuard* guard = head_; guard != nullptr; guard = guard->next_) guard->list_ = nullptr;
}

inline TAliveGuard::~TAliveGuard() {
  if (list_ == nullptr) return;
  // Guards live on the stack, so they leave in the reverse order of their arrival.
  TAliveGuard** link = &list_->head_;
  while (*link != this) link = &(*link)->next_;
  *link = next_;
}
