#pragma once
// A small rule engine for the JSON game tables: row shapes, duplicate keys, references between
// tables, ids the program relies on, and the values themselves (ranges, names, codes). Every rule
// reports all its problems; nothing stops early.
#include <nlohmann/json.hpp>

#include <cctype>
#include <charconv>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace datacheck {

using Json = nlohmann::ordered_json;
using Problems = std::vector<std::string>;

// Parsed files by name ("User.json").
using Tables = std::map<std::string, Json>;

enum class Type { Int, Number, String, Array, Object };

struct Field {
  const char* name;  // "" = the matched value itself
  Type type;
  bool required = true;
};

// Every value matched by `path` in `file` has these fields.
struct ShapeRule {
  std::string file;
  std::string path;
  std::vector<Field> fields;
};

// Every id matched by `path` in `file` is a member of `section` (a path) of `target`.
struct RefRule {
  std::string file;
  std::string path;
  std::string target;
  std::string section;
  bool zeroIsEmpty = false;  // 0 marks an empty cell, not a reference
};

// Every number matched by `path` in `file` lies in [low, high]: a life of 0, a price of 0 or a
// negative base value has the right type and is still wrong.
struct RangeRule {
  std::string file;
  std::string path;
  double low;
  double high;
};

// Every text matched by `path` is a name the player sees: not empty and free of Latin letters
// (all player text is Chinese, so "TODO" or "Goblin" is a placeholder left behind). With
// `unique`, no two of them are the same.
struct NameRule {
  std::string file;
  std::string path;
  bool unique = true;
};

// Every id matched by `path` (a value, or member names with a trailing "~") is one of `codes`.
struct CodeRule {
  std::string file;
  std::string path;
  std::set<std::int64_t> codes;
  std::string what;  // what the codes are, for the report
};

// Ids the program names in code: they must be members of `section` ("" = the file's root).
struct FixedIds {
  std::string file;
  std::string section;
  std::vector<std::string> ids;
};

using Check = std::function<void(const Tables&, Problems&)>;

struct Rules {
  std::vector<ShapeRule> shapes;
  std::vector<RefRule> refs;
  std::vector<FixedIds> fixed;
  std::vector<Check> checks;
  std::vector<RangeRule> ranges;
  std::vector<NameRule> names;
  std::vector<CodeRule> codes;
};

// One value found by a path. For a trailing "~" the match is a member name: `value` is null.
struct Match {
  std::string path;
  const Json* value = nullptr;
  std::string key;
};

inline std::vector<std::string_view> SplitPath(std::string_view path) {
  std::vector<std::string_view> out;
  while (!path.empty()) {
    auto slash = path.find('/');
    out.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return out;
}

inline std::string JoinPath(const std::string& a, std::string_view b) {
  return a.empty() ? std::string(b) : a + "/" + std::string(b);
}

// Paths: segments separated by "/"; "*" = every member or element; a final "~" = the member
// names of the objects reached. Missing members simply match nothing.
inline std::vector<Match> Walk(const Json& root, std::string_view pattern) {
  std::vector<Match> cur{{"", &root, ""}};
  for (auto seg : SplitPath(pattern)) {
    std::vector<Match> next;
    for (const auto& m : cur) {
      const Json& v = *m.value;
      if (seg == "~") {
        if (v.is_object())
          for (const auto& [k, x] : v.items()) next.push_back({JoinPath(m.path, k), nullptr, k});
      } else if (seg == "*") {
        if (v.is_object()) {
          for (const auto& [k, x] : v.items()) next.push_back({JoinPath(m.path, k), &x, k});
        } else if (v.is_array()) {
          for (size_t i = 0; i < v.size(); ++i)
            next.push_back({JoinPath(m.path, std::to_string(i)), &v[i], std::to_string(i)});
        }
      } else if (v.is_object()) {
        auto it = v.find(std::string(seg));
        if (it != v.end()) next.push_back({JoinPath(m.path, seg), &*it, std::string(seg)});
      } else if (v.is_array()) {
        size_t i = 0;
        bool digits = !seg.empty();
        for (char c : seg) digits = digits && c >= '0' && c <= '9';
        if (digits && (i = std::stoul(std::string(seg))) < v.size())
          next.push_back({JoinPath(m.path, seg), &v[i], std::string(seg)});
      }
    }
    cur = std::move(next);
  }
  return cur;
}

inline std::string TypeName(const Json& v) {
  if (v.is_number_integer()) return "int";
  if (v.is_number_float()) return "float";
  return v.type_name();
}

inline const char* TypeName(Type t) {
  switch (t) {
    case Type::Int:
      return "int";
    case Type::Number:
      return "number";
    case Type::String:
      return "string";
    case Type::Array:
      return "array";
    case Type::Object:
      return "object";
  }
  return "?";
}

inline bool IsType(const Json& v, Type t) {
  switch (t) {
    case Type::Int:
      return v.is_number_integer();
    case Type::Number:
      return v.is_number();
    case Type::String:
      return v.is_string();
    case Type::Array:
      return v.is_array();
    case Type::Object:
      return v.is_object();
  }
  return false;
}

// The id text of a reference: a member name, an integer or a string, as the game matches them.
inline std::optional<std::string> IdOf(const Match& m) {
  if (!m.value) return m.key;
  if (m.value->is_number_integer()) return std::to_string(m.value->get<std::int64_t>());
  if (m.value->is_string()) return m.value->get<std::string>();
  return std::nullopt;
}

inline std::string Where(const std::string& file, const std::string& path) {
  return file + ": " + (path.empty() ? std::string("(root)") : path);
}

// Parses one file, reporting duplicate member names (which a plain parse would silently merge).
inline std::optional<Json> Parse(const std::string& file, const std::string& text,
                                 Problems& problems) {
  struct Frame {
    bool object;
    std::set<std::string> keys;
    std::string name;  // current member name, or element index
    long index = -1;
  };
  std::vector<Frame> stack;
  auto path = [&] {
    std::string p;
    for (size_t i = 1; i < stack.size(); ++i) p = JoinPath(p, stack[i - 1].name);
    return p;
  };
  auto enterValue = [&] {
    if (!stack.empty() && !stack.back().object)
      stack.back().name = std::to_string(++stack.back().index);
  };
  auto cb = [&](int, Json::parse_event_t ev, Json& parsed) {
    using E = Json::parse_event_t;
    switch (ev) {
      case E::object_start:
      case E::array_start:
        enterValue();
        stack.push_back({ev == E::object_start, {}, "", -1});
        break;
      case E::key: {
        auto& top = stack.back();
        top.name = parsed.get<std::string>();
        if (!top.keys.insert(top.name).second)
          problems.push_back(Where(file, path()) + ": duplicate key \"" + top.name + "\"");
        break;
      }
      case E::object_end:
      case E::array_end:
        stack.pop_back();
        break;
      case E::value:
        enterValue();
        break;
    }
    return true;
  };
  try {
    return Json::parse(text, cb);
  } catch (const Json::parse_error& e) {
    problems.push_back(file + ": does not parse: " + e.what());
    return std::nullopt;
  }
}

inline void CheckShape(const Tables& t, const ShapeRule& r, Problems& out) {
  auto f = t.find(r.file);
  if (f == t.end()) return;
  for (const auto& m : Walk(f->second, r.path)) {
    const Json& v = *m.value;
    for (const auto& field : r.fields) {
      if (!*field.name) {
        if (!IsType(v, field.type))
          out.push_back(Where(r.file, m.path) + ": expected " + TypeName(field.type) + ", got " +
                        TypeName(v));
        continue;
      }
      if (!v.is_object()) {
        out.push_back(Where(r.file, m.path) + ": expected object, got " + TypeName(v));
        break;
      }
      auto it = v.find(field.name);
      if (it == v.end()) {
        if (field.required) out.push_back(Where(r.file, m.path) + ": missing " + field.name);
      } else if (!IsType(*it, field.type)) {
        out.push_back(Where(r.file, JoinPath(m.path, field.name)) + ": expected " +
                      TypeName(field.type) + ", got " + TypeName(*it));
      }
    }
  }
}

inline bool HasMember(const Tables& t, const std::string& file, const std::string& section,
                      const std::string& id) {
  auto f = t.find(file);
  if (f == t.end()) return false;
  const Json* s = &f->second;
  if (!section.empty()) {
    auto found = Walk(f->second, section);
    if (found.size() != 1) return false;
    s = found.front().value;
  }
  return s->is_object() && s->contains(id);
}

inline std::string Target(const std::string& file, const std::string& section) {
  return section.empty() ? file : file + " " + section;
}

inline void CheckRef(const Tables& t, const RefRule& r, Problems& out) {
  auto f = t.find(r.file);
  if (f == t.end()) return;
  for (const auto& m : Walk(f->second, r.path)) {
    auto id = IdOf(m);
    if (!id) {
      out.push_back(Where(r.file, m.path) + ": " + TypeName(*m.value) + " is not an id");
    } else if (!(r.zeroIsEmpty && *id == "0") && !HasMember(t, r.target, r.section, *id)) {
      out.push_back(Where(r.file, m.path) + ": " + *id + " is not in " +
                    Target(r.target, r.section));
    }
  }
}

inline void CheckFixed(const Tables& t, const FixedIds& r, Problems& out) {
  for (const auto& id : r.ids)
    if (!HasMember(t, r.file, r.section, id))
      out.push_back(Target(r.file, r.section) + ": missing " + id + ", which the game names");
}

// A number as the tables write it: whole numbers without a decimal point.
inline std::string NumberText(double v) {
  if (v == static_cast<double>(static_cast<std::int64_t>(v))) {
    return std::to_string(static_cast<std::int64_t>(v));
  }
  std::string text = std::to_string(v);
  while (text.back() == '0') text.pop_back();
  return text;
}

inline void CheckRange(const Tables& t, const RangeRule& r, Problems& out) {
  auto f = t.find(r.file);
  if (f == t.end()) return;
  for (const auto& m : Walk(f->second, r.path)) {
    if (!m.value->is_number()) continue;  // the shape rules report the type
    const double v = m.value->get<double>();
    if (!(v >= r.low && v <= r.high)) {
      out.push_back(Where(r.file, m.path) + ": " + m.value->dump() + " is outside " +
                    NumberText(r.low) + " to " + NumberText(r.high));
    }
  }
}

inline void CheckNames(const Tables& t, const NameRule& r, Problems& out) {
  auto f = t.find(r.file);
  if (f == t.end()) return;
  std::map<std::string, std::string> seen;
  for (const auto& m : Walk(f->second, r.path)) {
    if (!m.value->is_string()) continue;
    const std::string& name = m.value->get_ref<const std::string&>();
    bool latin = false;
    for (unsigned char c : name) latin = latin || (c < 0x80 && std::isalpha(c));
    if (name.find_first_not_of(" \t") == std::string::npos || latin) {
      out.push_back(Where(r.file, m.path) + ": \"" + name + "\" is not a name for the player");
    }
    auto [it, fresh] = seen.emplace(name, m.path);
    if (r.unique && !fresh) {
      out.push_back(Where(r.file, m.path) + ": \"" + name + "\" is also the name of " + it->second);
    }
  }
}

inline void CheckCodes(const Tables& t, const CodeRule& r, Problems& out) {
  auto f = t.find(r.file);
  if (f == t.end()) return;
  for (const auto& m : Walk(f->second, r.path)) {
    auto id = IdOf(m);
    if (!id) continue;
    std::int64_t code = 0;
    auto [end, ec] = std::from_chars(id->data(), id->data() + id->size(), code);
    if (ec != std::errc() || end != id->data() + id->size() || !r.codes.count(code)) {
      out.push_back(Where(r.file, m.path) + ": " + *id + " is not " + r.what);
    }
  }
}

inline Problems CheckTables(const Tables& t, const Rules& rules) {
  Problems out;
  for (const auto& r : rules.shapes) CheckShape(t, r, out);
  for (const auto& r : rules.refs) CheckRef(t, r, out);
  for (const auto& r : rules.fixed) CheckFixed(t, r, out);
  for (const auto& c : rules.checks) c(t, out);
  for (const auto& r : rules.ranges) CheckRange(t, r, out);
  for (const auto& r : rules.names) CheckNames(t, r, out);
  for (const auto& r : rules.codes) CheckCodes(t, r, out);
  return out;
}

}  // namespace datacheck
