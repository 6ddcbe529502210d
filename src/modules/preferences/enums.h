#pragma once
// The enumerations of the preferences with their JSON names, in
// declaration order.

#include <array>
#include <cstddef>
#include <cstdint>

namespace preferences {

enum class ThemeMode : uint8_t { System, Light, Dark };
inline constexpr std::array<const char*, 3> kThemeModeNames = {"system", "light", "dark"};

enum class DragInMode : uint8_t { Move, Copy };
inline constexpr std::array<const char*, 2> kDragInModeNames = {"move", "copy"};

enum class HideBehavior : uint8_t { AutoHide, Peek };
inline constexpr std::array<const char*, 2> kHideBehaviorNames = {"autoHide", "peek"};

enum class UpdateChannel : uint8_t { Stable, Beta };
inline constexpr std::array<const char*, 2> kUpdateChannelNames = {"stable", "beta"};

enum class DropZonePosition : uint8_t { Cursor, Edge };
inline constexpr std::array<const char*, 2> kDropZonePositionNames = {"cursor", "edge"};

enum class QuickLookModifier : uint8_t { None, Shift, Control, Option, Command };
inline constexpr std::array<const char*, 5> kQuickLookModifierNames = {"none", "shift", "control", "option",
                                                                       "command"};

enum class MultiSelectModifier : uint8_t { Shift, Control, Option, Command };
inline constexpr std::array<const char*, 4> kMultiSelectModifierNames = {"shift", "control", "option", "command"};

// The entries of a dock tile's context menu. Unknown stands for a name this
// program does not know; it is kept in place and written back as "unknown".
enum class ContextMenuActionId : uint8_t {
  Open,
  Convert,
  Resize,
  RemoveMetadata,
  Compress,
  Extract,
  Duplicate,
  Release,
  DeleteFile,
  RevealInFolder,
  CopyPath,
  Share,
  Email,
  MoveLeft,
  MoveRight,
  Unknown,
};
inline constexpr std::array<const char*, 16> kContextMenuActionNames = {
    "open",     "convert",  "resize",         "removeMetadata", "compress", "extract", "duplicate", "release",
    "deleteFile", "revealInFolder", "copyPath", "share",   "email",    "moveLeft", "moveRight", "unknown"};

template <class E, size_t N>
const char* enum_name(E value, const std::array<const char*, N>& names) {
  return names[static_cast<size_t>(value)];
}

}  // namespace preferences
