// Every node path and template name the game's code looks up exists in the scene and template
// files, except those of screens not built yet. The code is read as text: the string literals
// given to the lookup calls of kForms, and the constants such calls are given by name. The
// component fields of kSceneFields, which name nodes in the data, are checked where they are read.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "TestWorld.h"

namespace {

namespace fs = std::filesystem;
using platform::Node;
using testing::IsEmpty;

// Where a looked-up name must resolve.
enum class Kind {
  kReceiver,   // Find/FindOrNull: from a scene root when called on the scene, else relative
  kScene,      // from the root of some scene
  kRelative,   // under some node of some scene or template
  kTemplate,   // a file data/Prefabs/<name>.json
  kSceneFile,  // a file data/Scenes/<name>.json
  kOwnNode,    // a scene field: from the node of its component
};

const char* KindName(Kind k) {
  switch (k) {
    case Kind::kScene:
      return "scene path";
    case Kind::kRelative:
      return "relative path";
    case Kind::kTemplate:
      return "template";
    case Kind::kSceneFile:
      return "scene";
    case Kind::kOwnNode:
      return "path from its node";
    case Kind::kReceiver:
      break;
  }
  return "?";
}

// One way the code names a node: a call whose argument `arg` (-1: the last) is the name.
struct Form {
  const char* callee;
  int arg;
  Kind kind;
  size_t min_args = 1;  // tells a helper from an overload of the same name that takes no path
};

// A new lookup helper goes here; a form that no longer matches anything fails the test.
const Form kForms[] = {
    {"Find", 0, Kind::kReceiver},
    {"FindOrNull", 0, Kind::kReceiver},
    {"SceneNode", -1, Kind::kScene},  // Tool::SceneNode(path), Lv's SceneNode(engine, path)
    {"DiffSelect", 2, Kind::kScene},  // the holder of a difficulty row
    {"SlotEnemy", 0, Kind::kScene},   // an enemy slot of the battle scene
    {"set_label", 0, Kind::kScene},
    {"SetText", 1, Kind::kRelative, 3},  // SetText(root, path, text)
    {"SetFill", 1, Kind::kRelative, 3},
    {"show", 0, Kind::kRelative, 3},
    {"Scroll", 0, Kind::kRelative, 3},  // the scrolling background's layers
    {"Instantiate", 0, Kind::kTemplate},
    {"GetAttText", 0, Kind::kTemplate, 5},  // the overload that names its template
    {"LoadScene", 0, Kind::kSceneFile},
};

// Component fields whose value the code looks up as a node path or a template name.
struct SceneField {
  const char* component;
  const char* field;
  Kind kind;
};

const SceneField kSceneFields[] = {
    {"Tool", "prompt", Kind::kScene},         {"Tool", "load", Kind::kScene},
    {"Tool", "click", Kind::kScene},          {"HomeLogin", "prompt", Kind::kOwnNode},
    {"HomeMenu", "panel", Kind::kScene},      {"Login", "username", Kind::kScene},
    {"Login", "pwd", Kind::kScene},           {"Login", "defPrompt", Kind::kScene},
    {"AttRunLv", "loadImage", Kind::kScene},  {"BackGround", "bg", Kind::kOwnNode},
    {"User", "buffs", Kind::kOwnNode},        {"User", "portrait", Kind::kOwnNode},
    {"User", "bar", Kind::kOwnNode},          {"User", "textPositon", Kind::kOwnNode},
    {"User", "shield_bar", Kind::kOwnNode},   {"User", "attText", Kind::kTemplate},
    {"Enemy", "textPositon", Kind::kOwnNode}, {"Enemy", "shield_bar", Kind::kOwnNode},
    {"Enemy", "attText", Kind::kTemplate},    {"ListView", "tile", Kind::kTemplate},
    {"ListView", "page_label", Kind::kScene}, {"SetUp", "setUpTra", Kind::kScene},
};

// Looked up by screens not built yet: each feature that adds its screen removes its entries.
// An entry covers the paths under it too. One that resolves, or that the code no longer looks up,
// fails the test.
const std::set<std::string> kNotBuiltYet = {
    "TopBtn/Masonry",  // the currency counter under the Tool node
    "Bg1",             // the scrolling background's layers
    "Bg2",
};

const std::string* NotBuiltYet(const std::string& path) {
  for (const std::string& entry : kNotBuiltYet)
    if (path == entry || path.starts_with(entry + "/")) return &entry;
  return nullptr;
}

struct Check {
  std::string name;
  Kind kind;
  bool operator==(const Check&) const = default;
};

void PrintTo(const Check& c, std::ostream* os) {
  *os << KindName(c.kind) << " \"" << c.name << "\"";
}

// One lookup in the code: the names to check in order (a path built of pieces gives one per
// literal piece) and where it is.
struct Lookup {
  std::vector<Check> checks;
  std::string where;
  const Form* form;
};

// A word, a string literal (as masked: "___") or a punctuation mark ("::" and "->" as one).
struct Token {
  std::string text;
  size_t at;
};

bool IsIdent(const Token& t) {
  return std::isalpha(static_cast<unsigned char>(t.text[0])) || t.text[0] == '_';
}
bool IsString(const Token& t) {
  return t.text[0] == '"';
}

std::vector<Token> Tokens(const std::string& masked) {
  std::vector<Token> out;
  auto word = [&](size_t i) {
    return i < masked.size() &&
           (std::isalnum(static_cast<unsigned char>(masked[i])) || masked[i] == '_');
  };
  for (size_t i = 0; i < masked.size();) {
    size_t end = i + 1;
    if (std::isspace(static_cast<unsigned char>(masked[i]))) {
      ++i;
      continue;
    }
    if (word(i)) {
      while (word(end)) ++end;
    } else if (masked[i] == '"') {
      end = std::min(masked.find('"', i + 1), masked.size() - 1) + 1;
    } else if (masked.compare(i, 2, "::") == 0 || masked.compare(i, 2, "->") == 0) {
      end = i + 2;
    }
    out.push_back({masked.substr(i, end - i), i});
    i = end;
  }
  return out;
}

// A source file with comments blanked; `masked` also blanks the inside of string and character
// literals, so searching and bracket matching never look into them. Offsets agree.
struct Source {
  std::string name, text, masked;
  std::vector<Token> tokens;
  std::string Value(const Token& literal) const {
    return text.substr(literal.at + 1, literal.text.size() - 2);
  }
};

Source Read(std::string name, const std::string& code) {
  Source s{std::move(name), code, code, {}};
  auto blank = [&](size_t from, size_t to, bool keep_text) {
    for (size_t k = from; k < to && k < code.size(); ++k) {
      if (code[k] == '\n') continue;
      s.masked[k] = '_';
      if (!keep_text) s.text[k] = s.masked[k] = ' ';
    }
  };
  for (size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    const char next = i + 1 < code.size() ? code[i + 1] : '\0';
    const bool word_before =
        i > 0 && (std::isalnum(static_cast<unsigned char>(code[i - 1])) || code[i - 1] == '_');
    if (c == '/' && (next == '/' || next == '*')) {
      size_t end = next == '/' ? code.find('\n', i) : code.find("*/", i + 2);
      end = end == std::string::npos ? code.size() : end + (next == '/' ? 0 : 2);
      blank(i, end, false);
      i = end - 1;
    } else if (c == 'R' && next == '"' && !word_before) {
      const size_t open = code.find('(', i + 2);
      const std::string close = ")" + code.substr(i + 2, open - i - 2) + "\"";
      const size_t end = code.find(close, open);
      if (open == std::string::npos || end == std::string::npos) break;
      blank(i + 2, end + close.size() - 1, true);
      i = end + close.size() - 1;
    } else if (c == '"' || (c == '\'' && !word_before)) {  // not a digit separator (1'000)
      size_t k = i + 1;
      while (k < code.size() && code[k] != c) k += code[k] == '\\' ? 2 : 1;
      blank(i + 1, k, true);
      i = k;
    }
  }
  s.tokens = Tokens(s.masked);
  return s;
}

std::string Trimmed(const Source& s, size_t b, size_t e, size_t* first = nullptr) {
  while (b < e && std::isspace(static_cast<unsigned char>(s.masked[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s.masked[e - 1]))) --e;
  if (first) *first = b;
  return s.masked.substr(b, e - b);
}

// Offsets of the top-level `op` characters in [b, e) (a ":" of "::" does not count).
std::vector<size_t> TopLevel(const Source& s, size_t b, size_t e, char op) {
  std::vector<size_t> at;
  int depth = 0;
  for (size_t i = b; i < e; ++i) {
    const char c = s.masked[i];
    if (c == '(' || c == '[' || c == '{') ++depth;
    if (c == ')' || c == ']' || c == '}') --depth;
    const bool scope =
        c == ':' && ((i > b && s.masked[i - 1] == ':') || (i + 1 < e && s.masked[i + 1] == ':'));
    if (depth == 0 && c == op && !scope) at.push_back(i);
  }
  return at;
}

// The arguments of the call whose "(" is at `open`, as [begin, end) offsets.
std::vector<std::pair<size_t, size_t>> Arguments(const Source& s, size_t open) {
  int depth = 0;
  for (size_t i = open; i < s.masked.size(); ++i) {
    const char c = s.masked[i];
    if (c == '(' || c == '[' || c == '{') ++depth;
    if ((c == ')' || c == ']' || c == '}') && --depth == 0) {
      std::vector<std::pair<size_t, size_t>> args;
      size_t begin = open + 1;
      for (size_t comma : TopLevel(s, open + 1, i, ',')) {
        args.emplace_back(begin, comma);
        begin = comma + 1;
      }
      if (!Trimmed(s, begin, i).empty()) args.emplace_back(begin, i);
      return args;
    }
  }
  return {};
}

// String constants of a file: NAME = "…" and NAME[] = {"…", …}, each under its name.
using Constants = std::map<std::string, std::set<std::string>>;

bool Is(const std::vector<Token>& t, size_t i, const char* text) {
  return i < t.size() && t[i].text == text;
}

// The string literals of the braced list opening at token `i`, under `name`.
void AddList(const Source& s, size_t i, const std::string& name, Constants& out) {
  for (++i; i < s.tokens.size() && !Is(s.tokens, i, "}"); ++i)
    if (IsString(s.tokens[i])) out[name].insert(s.Value(s.tokens[i]));
}

void AddConstants(const Source& s, Constants& out) {
  const std::vector<Token>& t = s.tokens;
  for (size_t i = 0; i + 2 < t.size(); ++i) {
    if (!IsIdent(t[i])) continue;
    if (Is(t, i + 1, "=") && IsString(t[i + 2])) out[t[i].text].insert(s.Value(t[i + 2]));
    size_t j = i + 2;
    if (!Is(t, i + 1, "[")) continue;
    if (!Is(t, j, "]")) ++j;
    if (Is(t, j, "]") && Is(t, j + 1, "=") && Is(t, j + 2, "{")) AddList(s, j + 2, t[i].text, out);
  }
}

// The variable of a range-for over a braced list or over a constant list
// (for (const char* s : kSlots)) takes the list's values.
void AddLoopVariables(const Source& s, Constants& out) {
  const std::vector<Token>& t = s.tokens;
  for (size_t i = 0; i + 1 < t.size(); ++i) {
    if (!Is(t, i, "for") || !Is(t, i + 1, "(")) continue;
    size_t j = i + 2;
    while (j < t.size() && !Is(t, j, ":") && !Is(t, j, ";") && !Is(t, j, "(") && !Is(t, j, ")"))
      ++j;
    if (!Is(t, j, ":") || !IsIdent(t[j - 1])) continue;
    const std::string& name = t[j - 1].text;
    if (Is(t, j + 1, "{")) {
      AddList(s, j + 1, name, out);
    } else if (j + 2 < t.size() && IsIdent(t[j + 1]) && Is(t, j + 2, ")")) {
      const auto list = out.find(t[j + 1].text);
      if (list != out.end()) out[name].insert(list->second.begin(), list->second.end());
    }
  }
}

bool IsLiteral(const std::string& masked) {
  return masked.size() >= 2 && masked.front() == '"' && masked.back() == '"' &&
         masked.find('"', 1) == masked.size() - 1;
}

// The names one alternative of an argument checks: a literal or a constant is checked whole;
// of a path joined with "+", each literal piece is checked as far as its "/" separators make
// whole names ("Y1/" + x: "Y1" from where the call looks; x + "/Enemy": "Enemy" relative).
std::vector<std::vector<Check>> Alternative(const Source& s, size_t b, size_t e, Kind kind,
                                            const Constants& constants) {
  std::vector<size_t> cuts = TopLevel(s, b, e, '+');
  if (cuts.empty()) {
    size_t first = 0;
    const std::string piece = Trimmed(s, b, e, &first);
    std::vector<std::vector<Check>> out;
    if (IsLiteral(piece)) return {{{s.text.substr(first + 1, piece.size() - 2), kind}}};
    if (const auto values = constants.find(piece); values != constants.end())
      for (const std::string& v : values->second) out.push_back({{v, kind}});
    return out;
  }
  cuts.push_back(e);
  std::vector<Check> checks;
  size_t begin = b;
  for (size_t i = 0; i < cuts.size(); begin = cuts[i++] + 1) {
    size_t first = 0;
    const std::string piece = Trimmed(s, begin, cuts[i], &first);
    if (!IsLiteral(piece)) continue;
    std::string value = s.text.substr(first + 1, piece.size() - 2);
    const bool last = i + 1 == cuts.size();
    if (i > 0) {
      const size_t slash = value.find('/');
      value = slash == std::string::npos ? "" : value.substr(slash + 1);
    }
    if (!last) {
      const size_t slash = value.rfind('/');
      value = slash == std::string::npos ? "" : value.substr(0, slash);
    }
    if (!value.empty()) checks.push_back({value, i == 0 ? kind : Kind::kRelative});
  }
  if (checks.empty()) return {};
  return {checks};
}

// Each alternative of an argument (the branches of a "?:"), with the names it checks.
std::vector<std::vector<Check>> Names(const Source& s, size_t b, size_t e, Kind kind,
                                      const Constants& constants) {
  const std::vector<size_t> question = TopLevel(s, b, e, '?');
  if (question.empty()) return Alternative(s, b, e, kind, constants);
  const std::vector<size_t> colon = TopLevel(s, question[0] + 1, e, ':');
  if (colon.empty()) return {};
  auto out = Names(s, question[0] + 1, colon[0], kind, constants);
  for (auto& alt : Names(s, colon[0] + 1, e, kind, constants)) out.push_back(std::move(alt));
  return out;
}

// Find on the scene (scene->Find, engine().Scene()->Find) looks from the root.
Kind ByReceiver(const std::vector<Token>& t, size_t callee) {
  if (callee < 2 || (!Is(t, callee - 1, "->") && !Is(t, callee - 1, "."))) return Kind::kRelative;
  const bool on_scene =
      Is(t, callee - 2, "scene") || (callee >= 4 && Is(t, callee - 2, ")") &&
                                     Is(t, callee - 3, "(") && Is(t, callee - 4, "Scene"));
  return on_scene ? Kind::kScene : Kind::kRelative;
}

std::vector<Lookup> Scan(const Source& s, const Constants& constants) {
  std::vector<Lookup> out;
  const std::vector<Token>& t = s.tokens;
  for (size_t k = 0; k + 1 < t.size(); ++k) {
    if (!IsIdent(t[k]) || !Is(t, k + 1, "(")) continue;
    for (const Form& form : kForms) {
      if (t[k].text != form.callee) continue;
      const auto args = Arguments(s, t[k + 1].at);
      if (args.size() < form.min_args) continue;
      const size_t index = form.arg < 0 ? args.size() - 1 : static_cast<size_t>(form.arg);
      if (index >= args.size()) continue;
      const Kind kind = form.kind == Kind::kReceiver ? ByReceiver(t, k) : form.kind;
      const std::string where =
          s.name + ":" +
          std::to_string(1 + std::count(s.masked.begin(), s.masked.begin() + t[k].at, '\n'));
      for (auto& checks : Names(s, args[index].first, args[index].second, kind, constants))
        out.push_back({std::move(checks), where, &form});
    }
  }
  return out;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every lookup of the C++ sources under src/; a header's constants count for its .cpp and back.
std::vector<Lookup> ScanSources() {
  const fs::path root = fs::path(RPG_SOURCE_DIR) / "src";
  std::map<fs::path, std::vector<Source>> by_stem;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const fs::path& p = entry.path();
    if (p.extension() != ".cpp" && p.extension() != ".h") continue;
    fs::path stem = p;
    stem.replace_extension();
    by_stem[stem].push_back(Read(fs::relative(p, RPG_SOURCE_DIR).string(), ReadFile(p)));
  }
  std::vector<Lookup> out;
  for (const auto& [stem, sources] : by_stem) {
    Constants constants;
    for (const Source& s : sources) AddConstants(s, constants);
    for (const Source& s : sources) AddLoopVariables(s, constants);
    for (const Source& s : sources)
      for (Lookup& l : Scan(s, constants)) out.push_back(std::move(l));
  }
  return out;
}

// The scene and template files, built into nodes by the engine as the game builds them
// (templates placed in a scene included).
class SceneFiles {
 public:
  SceneFiles() {
    const fs::path data(RPG_DATA_DIR);
    for (const auto& entry : fs::recursive_directory_iterator(data / "Prefabs")) {
      if (entry.path().extension() != ".json") continue;
      fs::path name = fs::relative(entry.path(), data / "Prefabs");
      name.replace_extension();
      templates_.insert(name.generic_string());
      Build(entry.path(), false);
    }
    for (const auto& entry : fs::directory_iterator(data / "Scenes")) {
      scenes_.insert(entry.path().stem().string());
      scene_roots_.push_back(Build(entry.path(), true));
    }
    for (const File& f : files_) Collect(f.root.get());
  }

  // Component fields of the files that name a node or a template which is not there.
  std::vector<std::string> UnresolvedFields() const {
    std::vector<std::string> out;
    for (const File& f : files_) WalkFields(f.desc, *f.root, f.name, out);
    return out;
  }

  bool Resolves(const Check& c) const {
    switch (c.kind) {
      case Kind::kTemplate:
        return templates_.contains(c.name);
      case Kind::kSceneFile:
        return scenes_.contains(c.name);
      case Kind::kScene:
        // A template the code places on the scene root at run time (the confirm dialogue)
        // resolves as its file.
        return templates_.contains(c.name) ||
               std::any_of(scene_roots_.begin(), scene_roots_.end(),
                           [&](const Node* r) { return r->FindOrNull(c.name); });
      case Kind::kRelative:
      case Kind::kReceiver:
      case Kind::kOwnNode:
        break;
    }
    return std::any_of(nodes_.begin(), nodes_.end(),
                       [&](const Node* n) { return n->FindOrNull(c.name); });
  }

 private:
  const Node* Build(const fs::path& file, bool scene) {
    const platform::Json doc = platform::Json::parse(ReadFile(file));
    File& f = files_.emplace_back(
        File{fs::relative(file, RPG_SOURCE_DIR).string(), scene ? doc.at("root") : doc, nullptr});
    f.root = world_.engine->BuildNode(f.desc);
    return f.root.get();
  }
  // The instance's own components are checked here, the template's in the template's file.
  // A node's children from its file follow those from its template.
  void WalkFields(const platform::Json& desc, const Node& built, const std::string& file,
                  std::vector<std::string>& out) const {
    for (const platform::Json& c : desc.value("components", platform::Json::array())) {
      for (const SceneField& f : kSceneFields) {
        if (c.value("component", "") != f.component || !c.contains(f.field)) continue;
        if (!c[f.field].is_string() || c[f.field].get<std::string>().empty()) continue;
        const std::string name = c[f.field].get<std::string>();
        const bool found =
            f.kind == Kind::kOwnNode ? built.FindOrNull(name) != nullptr : Resolves({name, f.kind});
        if (!found)
          out.push_back(std::string(KindName(f.kind)) + " \"" + name + "\" in " + f.component +
                        "." + f.field + " at " + file + ": " + built.Path());
      }
    }
    const platform::Json children = desc.value("children", platform::Json::array());
    const size_t first = built.Children().size() - children.size();
    for (size_t k = 0; k < children.size(); ++k)
      WalkFields(children[k], *built.Children()[first + k], file, out);
  }
  void Collect(const Node* n) {
    nodes_.push_back(n);
    for (const auto& child : n->Children()) Collect(child.get());
  }

  struct File {
    std::string name;
    platform::Json desc;
    std::unique_ptr<Node> root;
  };
  TestWorld world_;
  std::set<std::string> templates_, scenes_;
  std::vector<File> files_;
  std::vector<const Node*> scene_roots_, nodes_;
};

TEST(ScenePaths, EveryNodeNamedByASceneFieldIsThere) {
  EXPECT_THAT(SceneFiles().UnresolvedFields(), IsEmpty());
}

TEST(ScenePaths, EveryLookedUpPathResolvesExceptScreensNotBuiltYet) {
  const std::vector<Lookup> lookups = ScanSources();
  const SceneFiles files;
  std::vector<std::string> unresolved;
  std::set<std::string> pending_seen;
  std::set<const Form*> forms_seen;
  for (const Lookup& l : lookups) {
    forms_seen.insert(l.form);
    for (const Check& c : l.checks) {
      if (files.Resolves(c)) continue;
      if (const std::string* entry = NotBuiltYet(c.name))
        pending_seen.insert(*entry);
      else
        unresolved.push_back(std::string(KindName(c.kind)) + " \"" + c.name + "\" at " + l.where);
      break;  // the pieces after a missing one say nothing more
    }
  }
  EXPECT_THAT(unresolved, IsEmpty()) << "looked up but in no scene or template";
  std::vector<std::string> stale;
  for (const std::string& p : kNotBuiltYet)
    if (!pending_seen.contains(p)) stale.push_back(p);
  EXPECT_THAT(stale, IsEmpty()) << "resolves now or is no longer looked up: drop it from the list";
  std::vector<std::string> unused;
  for (const Form& f : kForms)
    if (!forms_seen.contains(&f)) unused.push_back(f.callee);
  EXPECT_THAT(unused, IsEmpty()) << "lookup forms the code no longer uses";
}

// The reader on a small piece of code with each way a name reaches a lookup.
TEST(ScenePaths, ReaderFindsEachWayANameIsGiven) {
  const Source s = Read("x.cpp", R"code(
const char* const kRows[] = {"R1", "R2"};
std::string bar_ = "TopAtt";
void F() {
  scene->FindOrNull("Top/Sz");                       // on the scene: from a root
  engine().Scene()->Find(std::string("Home"));      // not a literal: not read
  node()->FindOrNull(bar_ + "/Ts2");                 // a piece after a name: relative
  scene->FindOrNull("SetUp/HomeSetUp/" + row + "/Yx");
  for (const char* r : kRows) scene->FindOrNull(r);
  for (const char* slot : {"Y1", "Y2"}) run->SlotEnemy(slot);
  node()->FindOrNull(p.empty() ? "User" : p);
  SetText(root, "Att/Num", "攻击(1, 2)");
  SetText(tile->Find("Num"), "不是路径");
  // FindOrNull("Commented");
  Log("FindOrNull(\"InText\")");
  engine().Instantiate("Run/Hit", at);
  auto j = Json::parse(R"({"a": "FindOrNull(\"Raw\")"})");
}
)code");
  Constants constants;
  AddConstants(s, constants);
  AddLoopVariables(s, constants);
  std::vector<std::vector<Check>> found;
  for (const Lookup& l : Scan(s, constants)) found.push_back(l.checks);
  using K = Kind;
  const std::vector<std::vector<Check>> expected = {
      {{"Top/Sz", K::kScene}},
      {{"Ts2", K::kRelative}},
      {{"SetUp/HomeSetUp", K::kScene}, {"Yx", K::kRelative}},
      {{"R1", K::kScene}},
      {{"R2", K::kScene}},
      {{"Y1", K::kScene}},
      {{"Y2", K::kScene}},
      {{"User", K::kRelative}},
      {{"Att/Num", K::kRelative}},
      {{"Num", K::kRelative}},
      {{"Run/Hit", K::kTemplate}},
  };
  EXPECT_EQ(found, expected);
}

}  // namespace
