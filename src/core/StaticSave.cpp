#include "core/StaticSave.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <utility>

#include "core/SaveCaps.h"
#include "platform/Log.h"

namespace core {

namespace {

struct UnitFields {
  const char* def;
  const char* records;
};

UnitFields FieldsOf(StaticSave::Unit unit) {
  return unit == StaticSave::Unit::kHero ? UnitFields{"def_user", "user"}
                                         : UnitFields{"def_mer", "mer"};
}

bool Resolves(const Json& doc, const char* records, int id) {
  if (id < kUnitIdCap.low || id > kUnitIdCap.high) return false;
  auto group = doc.find(records);
  if (group == doc.end() || !group->is_object()) return false;
  auto record = group->find(std::to_string(id));
  return record != group->end() && record->is_object();
}

// The choice when it resolves, else the first record that does.
std::optional<int> Resolved(const Json& doc, StaticSave::Unit unit) {
  if (std::optional<int> id = StaticSave::Chosen(doc, unit)) return id;
  for (int id = static_cast<int>(kUnitIdCap.low); id <= kUnitIdCap.high; ++id)
    if (Resolves(doc, FieldsOf(unit).records, id)) return id;
  return std::nullopt;
}

// Any JSON value, or nothing when the text does not parse or nests too deep.
std::optional<Json> ParseLimited(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // Values below the cap are dropped as they open, so the parser never builds the deep part.
  bool too_deep = false;
  Json doc = Json::parse(
      text,
      [&too_deep](int depth, Json::parse_event_t event, Json&) {
        const bool opens =
            event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
        if (opens && depth >= kMaxSaveDepth) too_deep = true;
        return !too_deep;
      },
      false);
  if (too_deep || doc.is_discarded()) return std::nullopt;
  return doc;
}

void LogDamaged(std::string_view key) {
  platform::LogError("save: the store's " + std::string(key) + " is damaged, read as its default");
}

std::optional<Json> ParseDocument(std::string_view key, std::string_view text) {
  std::optional<Json> doc = StaticSave::Parse(text);
  if (!doc && !text.empty()) LogDamaged(key);
  return doc;
}

}  // namespace

std::optional<Json> StaticSave::Parse(std::string_view text) {
  std::optional<Json> doc = ParseLimited(text);
  if (!doc || !doc->is_object()) return std::nullopt;
  return doc;
}

Json StaticSave::Value(const platform::Store& store, std::string_view key, Json fallback) {
  return ParseValue(key, store.GetString(key), std::move(fallback));
}

Json StaticSave::ParseValue(std::string_view key, std::string_view text, Json fallback) {
  if (text.empty()) return fallback;
  std::optional<Json> value = ParseLimited(text);
  if (value && value->type() == fallback.type()) return std::move(*value);
  LogDamaged(key);
  return fallback;
}

std::optional<int> StaticSave::Chosen(const Json& doc, Unit unit) {
  if (!doc.is_object()) return std::nullopt;
  const UnitFields f = FieldsOf(unit);
  std::optional<int> id = ToInt(doc.value(f.def, Json(1)));
  if (!id || !Resolves(doc, f.records, *id)) return std::nullopt;
  return id;
}

std::string StaticSave::ChosenKey(const Json& doc, Unit unit) {
  std::optional<int> id = Chosen(doc, unit);
  return id ? std::to_string(*id) : "";
}

bool StaticSave::ResolveChosen(Json& doc) {
  if (!doc.is_object()) return false;
  const std::optional<int> hero = Resolved(doc, Unit::kHero);
  const std::optional<int> mer = Resolved(doc, Unit::kMercenary);
  if (!hero || !mer) return false;  // left as it was
  for (auto [unit, id] : {std::pair{Unit::kHero, *hero}, std::pair{Unit::kMercenary, *mer}})
    if (Chosen(doc, unit) != id) doc[FieldsOf(unit).def] = id;
  return true;
}

std::optional<Json> StaticSave::Read(const platform::Store& store, std::string_view key) {
  return ParseDocument(key, store.GetString(key));
}

StaticSave::View StaticSave::Peek(const platform::Store& store, std::string_view key) {
  struct Cached {
    std::string text;
    View doc;
  };
  static std::map<std::string, Cached, std::less<>> cache;
  auto it = cache.find(key);
  if (it == cache.end()) it = cache.emplace(std::string(key), Cached{}).first;
  Cached& c = it->second;
  // Compared in place: a late-game save is copied out only when it changed.
  if (!store.TextEquals(key, c.text)) {
    c.text = store.GetString(key);
    std::optional<Json> doc = ParseDocument(key, c.text);
    // A new document, never a change to the old one: views handed out earlier keep theirs.
    c.doc = doc ? std::make_shared<const Json>(std::move(*doc)) : nullptr;
  }
  return c.doc;
}

void StaticSave::Write(platform::Store& store, const Json& doc, std::string_view key) {
  // Invalid UTF-8 is replaced on output; the default handler would throw and nothing would be
  // stored.
  store.SetString(key, doc.dump(-1, ' ', false, Json::error_handler_t::replace));
}

std::optional<int> StaticSave::ToInt(const Json& value) {
  constexpr int64_t kMin = std::numeric_limits<int>::min();
  constexpr int64_t kMax = std::numeric_limits<int>::max();
  if (value.is_number_integer()) {
    // Unsigned values are capped before the cast, as a large one would turn negative as int64_t.
    if (value.is_number_unsigned())
      return static_cast<int>(std::min<uint64_t>(value.get<uint64_t>(), kMax));
    return static_cast<int>(std::clamp<int64_t>(value.get<int64_t>(), kMin, kMax));
  }
  if (value.is_number()) {
    const double v = value.get<double>();
    if (std::isnan(v)) return std::nullopt;
    return static_cast<int>(std::clamp<double>(v, kMin, kMax));
  }
  if (value.is_string()) {
    const std::string& s = value.get_ref<const std::string&>();
    int64_t out = 0;
    // The whole text must be a number: "12a" gives nothing. "3000000000" is clamped to 2147483647,
    // but text beyond 64 bits also gives nothing.
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    if (ec == std::errc() && end == s.data() + s.size())
      return static_cast<int>(std::clamp(out, kMin, kMax));
  }
  return std::nullopt;
}

}  // namespace core
