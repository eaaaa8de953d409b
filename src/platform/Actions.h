#pragma once
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>

namespace platform {

class Engine;

// The kind a panel button carries in scene data. Code never builds one from a number: it asks
// the panel's action table by name (`Taps().Named(engine, "Close")`), so a kind number written
// in code does not compile. A default kind is kind 0, every table's "Nothing".
class TapKind {
 public:
  TapKind() = default;
  static TapKind Nothing() { return TapKind(); }
  bool operator==(const TapKind&) const = default;

 private:
  explicit TapKind(int number) : number_(number) {}
  int number_ = 0;
  friend class ActionsBase;
  friend class Fields;
};

// The tap actions of one panel's component by name. The scene data carries kinds (numbers);
// the panel's section of "Settings/actions.json" names the action of each kind.
class ActionsBase {
 public:
  explicit ActionsBase(std::string panel) : panel_(std::move(panel)) {}
  virtual ~ActionsBase() = default;
  const std::string& panel() const { return panel_; }
  virtual bool Has(const std::string& name) const = 0;
  // The action named for `kind`, "" when the table names none.
  std::string Name(Engine& engine, TapKind kind) const;
  // The kind of the action `name`; a name the table does not list, or one without a handler, is
  // logged loudly (an unlisted name gives kind 0).
  TapKind Named(Engine& engine, const std::string& name) const;
  bool Is(Engine& engine, TapKind kind, const std::string& name) const {
    return Name(engine, kind) == name;
  }
  // Why a tap of `kind` would do nothing, "" when it has a handler.
  std::string Problem(Engine& engine, TapKind kind) const;

 private:
  std::string panel_;
};

template <class C>
class Actions : public ActionsBase {
 public:
  using Handler = std::function<void(C&)>;
  Actions(std::string panel, std::initializer_list<std::pair<const std::string, Handler>> list)
      : ActionsBase(std::move(panel)), handlers_(list) {}
  // Handlers whose panels live above the component's folder are set by the panel's registration.
  void Set(const std::string& name, Handler handler) { handlers_[name] = std::move(handler); }
  bool Has(const std::string& name) const override { return handlers_.count(name) > 0; }
  // Runs the action of `kind`; a kind without one is logged loudly and does nothing.
  void Run(C& component, TapKind kind) const {
    auto it = handlers_.find(Name(component.engine(), kind));
    if (it == handlers_.end()) return Report(component.engine(), kind);
    it->second(component);
  }

 private:
  void Report(Engine& engine, TapKind kind) const;
  std::map<std::string, Handler> handlers_;
};

void LogActionProblem(const std::string& problem);

template <class C>
void Actions<C>::Report(Engine& engine, TapKind kind) const {
  LogActionProblem(Problem(engine, kind));
}

}  // namespace platform
