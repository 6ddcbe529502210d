// The preferences reader: required and optional members, exact enumeration
// names (context-menu entries fall back to "unknown"), strict integers.

#include "common/json_read.h"
#include "modules/preferences/preferences.h"

namespace preferences {
namespace {

namespace jr = common::json_read;
using jr::Failure;

// null, or exactly three integers from 0 to 255.
auto colour_into(Colour& out) {
  // The returned reader refers to the colour it fills, so that colour must outlive the read. The
  // callers pass members of a record local to the section reader.
  return [&out](const auto& v) -> Failure {
    constexpr const char* kExpected = "an array of length 3";
    if (v.is_null()) {
      out.reset();
      return std::nullopt;
    }
    if (!v.is_array()) return jr::invalid_type(jr::describe(v), kExpected);
    // The length is checked before any element is indexed: [255, 0] fails here as a sequence of
    // length 2.
    if (v.size() != 3) return jr::invalid_value(fmt::format("sequence of length {}", v.size()), kExpected);
    // The channels are gathered in a local, so a bad one leaves the colour untouched: [10, 20,
    // 300] fails at the third without storing the first two.
    std::array<uint8_t, 3> rgb{};
    for (size_t i = 0; i < 3; ++i)
      if (Failure f = jr::unsigned_into(rgb[i])(v[i])) return f;
    out = rgb;
    return std::nullopt;
  };
}

// Any string: a name this program does not know reads as Unknown.
auto action_element() {
  return [](const auto& v) -> common::Result<ContextMenuActionId, std::string> {
    if (!v.is_string()) return common::err(jr::invalid_type(jr::describe(v), "a string"));
    const auto& s = v.template get_ref<const std::string&>();
    // The loop stops before the last name, "unknown", which the return below covers with the same
    // result. An index becomes the enumerator, "convert" at 1 giving Convert, so the names must
    // follow the declaration order with Unknown last.
    for (size_t i = 0; i + 1 < kContextMenuActionNames.size(); ++i)
      if (s == kContextMenuActionNames[i]) return static_cast<ContextMenuActionId>(i);
    // An unfamiliar name is no error, so one such entry does not fail the whole record; ["open",
    // "zip"] reads as Open and Unknown.
    return ContextMenuActionId::Unknown;
  };
}

// Reads a section with `read` into `out` when the member is present.
template <class T, class F>
auto section_into(T& out, F read) {
  // The section reader is captured by value because callers pass temporaries, while the target is
  // held by reference. The target is assigned only after a successful read, and an error text is
  // passed on unchanged.
  return [&out, read](const auto& v) -> Failure {
    auto r = read(v);
    if (!r) return std::move(r).error();
    out = std::move(*r);
    return std::nullopt;
  };
}

// Like the section readers below, it starts from the record's defaults, so an optional member that
// is absent keeps its default: without "suppressInFullscreen" the result is true. A missing
// required member is an error even though the record has a default for it.
template <class J>
common::Result<ActivationPrefs, std::string> read_activation(const J& v) {
  ActivationPrefs a;
  Failure f = jr::object<J>(
      v, "struct ActivationPrefs",
      {{"enabledTriggers", true,
        jr::list_into(a.enabled_triggers, jr::enum_element<ActivationTriggerKind>(activation::kTriggerKindNames))},
       {"clutchKey", true, jr::text(a.clutch_key)},
       {"dwellEdge", true, jr::enum_into(a.dwell_edge, activation::kScreenEdgeNames)},
       {"dwellThresholdMs", true, jr::unsigned_into(a.dwell_threshold_ms)},
       {"dragDistanceThreshold", true, jr::f64_into(a.drag_distance_threshold)},
       {"edgeMarginPx", true, jr::f64_into(a.edge_margin_px)},
       {"suppressInFullscreen", false, jr::boolean(a.suppress_in_fullscreen)}});
  if (f) return common::err(*f);
  return a;
}

template <class J>
common::Result<CompressionSettings, std::string> read_compression(const J& v) {
  CompressionSettings c;
  // Both members are required, although nothing applies their values, so a record without them is
  // refused.
  Failure f = jr::object<J>(v, "struct CompressionSettings",
                            {{"quality", true, jr::unsigned_into(c.quality)},
                             {"maxDimension", true, jr::unsigned_into(c.max_dimension)}});
  if (f) return common::err(*f);
  return c;
}

template <class J>
common::Result<DropZoneSettings, std::string> read_drop_zone(const J& v) {
  DropZoneSettings d;
  // The first four members are required and the other six are optional. A section with just those
  // four gets DragInMode::Move, a distance of 12.0 and a tooltip delay of 300, among others.
  Failure f = jr::object<J>(
      v, "struct DropZoneSettings",
      {{"positionMode", true, jr::enum_into(d.position_mode, kDropZonePositionNames)},
       {"edgeSide", true, jr::enum_into(d.edge_side, activation::kScreenEdgeNames)},
       {"hideBehavior", true, jr::enum_into(d.hide_behavior, kHideBehaviorNames)},
       {"toggleHotkey", true, jr::text(d.toggle_hotkey)},
       {"dragInMode", false, jr::enum_into(d.drag_in_mode, kDragInModeNames)},
       {"edgeDistancePx", false, jr::f64_into(d.edge_distance_px)},
       {"edgeAlignment", false, jr::enum_into(d.edge_alignment, activation::kEdgeAlignmentNames)},
       {"tooltipDelayMs", false, jr::unsigned_into(d.tooltip_delay_ms)},
       {"quicklookModifier", false, jr::enum_into(d.quicklook_modifier, kQuickLookModifierNames)},
       {"multiSelectModifier", false, jr::enum_into(d.multi_select_modifier, kMultiSelectModifierNames)}});
  if (f) return common::err(*f);
  return d;
}

template <class J>
common::Result<GeneralSettings, std::string> read_general(const J& v) {
  GeneralSettings g;
  // The three required members come first. An absent "stashTtlHours" gives 24, whereas a stored 0
  // is kept and means that items never expire, so the two must not be treated alike. An absent
  // colour and a null one both end up unset.
  Failure f = jr::object<J>(v, "struct GeneralSettings",
                            {{"theme", true, jr::enum_into(g.theme, kThemeModeNames)},
                             {"launchOnStartup", true, jr::boolean(g.launch_on_startup)},
                             {"stashSlotLimit", true, jr::unsigned_into(g.stash_slot_limit)},
                             {"reducedMotion", false, jr::boolean(g.reduced_motion)},
                             {"backgroundOpacity", false, jr::f32_into(g.background_opacity)},
                             {"customAccent", false, colour_into(g.custom_accent)},
                             {"customTint", false, colour_into(g.custom_tint)},
                             {"customTintStrength", false, jr::f32_into(g.custom_tint_strength)},
                             {"stashTtlHours", false, jr::unsigned_into(g.stash_ttl_hours)}});
  if (f) return common::err(*f);
  return g;
}

template <class J>
common::Result<UpdatesSettings, std::string> read_updates(const J& v) {
  UpdatesSettings u;
  // No member is required: an empty object gives updates enabled on the stable channel with no
  // version skipped.
  Failure f = jr::object<J>(v, "struct UpdatesSettings",
                            {{"enabled", false, jr::boolean(u.enabled)},
                             {"channel", false, jr::enum_into(u.channel, kUpdateChannelNames)},
                             {"skippedVersions", false, jr::list_into(u.skipped_versions, jr::text_element())}});
  if (f) return common::err(*f);
  return u;
}

template <class J>
common::Result<ContextMenuSettings, std::string> read_context_menu(const J& v) {
  ContextMenuSettings c;
  // Without "actions" the menu keeps its eight default entries.
  Failure f = jr::object<J>(v, "struct ContextMenuSettings",
                            {{"actions", false, jr::list_into(c.actions, action_element())},
                             {"showMore", false, jr::boolean(c.show_more)}});
  if (f) return common::err(*f);
  return c;
}

// Reads the whole record. An error in one section, even an optional one, fails the read, so a
// caller gets a complete record or an error text, never a partly filled one.
template <class J>
common::Result<Preferences, std::string> read(const J& v) {
  Preferences p;
  // The conversion reader is an overloaded static member, so the lambda lets the type of the value
  // choose between the sorted and the ordered form.
  auto conversion = [](const auto& m) { return augment::ConversionSettings::deserialize(m); };
  // The first five sections are required. "updates" and "contextMenu" may be absent and then keep
  // their defaults, but when present they must read without error.
  Failure f = jr::object<J>(
      v, "struct Preferences",
      {{"activation", true, section_into(p.activation, [](const auto& m) { return read_activation(m); })},
       {"compression", true, section_into(p.compression, [](const auto& m) { return read_compression(m); })},
       {"conversion", true, section_into(p.conversion, conversion)},
       {"dropZone", true, section_into(p.drop_zone, [](const auto& m) { return read_drop_zone(m); })},
       {"general", true, section_into(p.general, [](const auto& m) { return read_general(m); })},
       {"updates", false, section_into(p.updates, [](const auto& m) { return read_updates(m); })},
       {"contextMenu", false, section_into(p.context_menu, [](const auto& m) { return read_context_menu(m); })}});
  if (f) return common::err(*f);
  return p;
}

}  // namespace

common::Result<Preferences, std::string> Preferences::deserialize(nlohmann::json&& owned) {
  // Taking the tree over empties the caller's value and frees the tree on return. The result holds
  // its own strings and lists, so nothing in it refers to the freed tree.
  nlohmann::json value = std::move(owned);
  return read(value);
}

// A named or const value arrives here and is left unchanged; a temporary or a moved value goes to
// the overload above.
common::Result<Preferences, std::string> Preferences::deserialize(const nlohmann::json& borrowed) {
  return read(borrowed);
}

// Members are looked up by name, so their order in the ordered form does not affect the result.
common::Result<Preferences, std::string> Preferences::deserialize(const nlohmann::ordered_json& borrowed) {
  return read(borrowed);
}

}  // namespace preferences
