#pragma once

// Reference counting, QueryInterface and event registration for the stand-in engine's objects.

#include <windows.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "record.hpp"
#include "webview2_api.hpp"

namespace standin {

namespace wv = platform::win32::webview2;

// An owning interface pointer.
template <typename T>
class Ref {
 public:
  Ref() = default;
  // Takes a new reference to `p`.
  explicit Ref(T* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  Ref(const Ref& other) : Ref(other.p_) {}
  Ref(Ref&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  Ref& operator=(Ref other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  ~Ref() {
    if (p_) p_->Release();
  }

  // Takes over a reference that the caller already owns.
  static Ref adopt(T* p) {
    Ref r;
    r.p_ = p;
    return r;
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // For out-parameters: drops what was held.
  T** put() {
    *this = Ref();
    return &p_;
  }
  // Hands the reference to an out-parameter.
  T* detach() { return std::exchange(p_, nullptr); }

 private:
  T* p_ = nullptr;
};

// Logs a QueryInterface that no stand-in object answers; hosts probe for newer interfaces.
void record_unknown_interface(const char* object, REFIID iid);

// A COM object that implements the single-inheritance chain ending in `Most` (the most derived
// interface); `Bases` are the other interfaces of the chain it answers to. Every interface of a
// chain is the same pointer.
template <typename Most, typename... Bases>
class Object : public Most {
 public:
  Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, Most::iid) ||
        (IsEqualIID(iid, Bases::iid) || ...)) {
      *out = static_cast<Most*>(this);
      this->AddRef();
      return S_OK;
    }
    *out = nullptr;
    record_unknown_interface(object_name(), iid);
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  // The name used in the record.
  virtual const char* object_name() const = 0;

 private:
  ULONG references_ = 1;
};

// Makes an object whose one reference the caller owns.
template <typename T, typename... Args>
Ref<T> make(Args&&... args) {
  return Ref<T>::adopt(new T(std::forward<Args>(args)...));
}

// Handlers registered for one event, in the order they were added.
template <typename Handler>
class Event {
 public:
  using handler_type = Handler;
  // `name` is "Interface::add_Event" for the record.
  HRESULT add(const char* name, Handler* handler, EventRegistrationToken* token);
  HRESULT remove(const char* name, EventRegistrationToken token);

  // Calls every handler with `invoke(handler)`; handlers may add or remove handlers meanwhile.
  // Returns how many were called.
  template <typename Invoke>
  int raise(const char* event, Invoke invoke) {
    auto handlers = handlers_;
    for (auto& [token, handler] : handlers) {
      HRESULT result = invoke(handler.get());
      if (FAILED(result)) record_handler_failure(event, result);
    }
    return static_cast<int>(handlers.size());
  }
  long long size() const { return static_cast<long long>(handlers_.size()); }

 private:
  static void record_handler_failure(const char* event, HRESULT result);
  std::vector<std::pair<std::int64_t, Ref<Handler>>> handlers_;
};

// A fresh token value; tokens are unique across all events.
std::int64_t next_token();

// Checks a handler the host hands over: a COM object must answer its own interface.
bool handler_answers(IUnknown* handler, REFIID iid, const char* where);

template <typename Handler>
HRESULT Event<Handler>::add(const char* name, Handler* handler, EventRegistrationToken* token) {
  if (!handler || !token) {
    fault(std::string(name) + " without a handler or a token");
    return E_POINTER;
  }
  handler_answers(handler, Handler::iid, name);
  token->value = next_token();
  handlers_.emplace_back(token->value, Ref<Handler>(handler));
  Line(std::string("call ") + name).number("token", token->value);
  return S_OK;
}

template <typename Handler>
HRESULT Event<Handler>::remove(const char* name, EventRegistrationToken token) {
  Line(std::string("call ") + name).number("token", token.value);
  for (auto it = handlers_.begin(); it != handlers_.end(); ++it) {
    if (it->first == token.value) {
      handlers_.erase(it);
      return S_OK;
    }
  }
  fault(std::string(name) + " with a token it never gave out");
  return S_OK;
}

template <typename Handler>
void Event<Handler>::record_handler_failure(const char* event, HRESULT result) {
  Line("handler-failed").word("event", event).result("result", result);
}

}  // namespace standin
