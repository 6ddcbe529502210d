/*
 * Builds errors through one factory per kind and turns them into display text, where the kind
 * decides whether the io or the message field is read.
 */
#include "modules/augment/error.h"

#include <fmt/format.h>

namespace augment {

AugmentError AugmentError::from_io(common::IoError error) { return AugmentError(std::move(error)); }

// Call this straight after the failing system call, before another call can change errno.
AugmentError AugmentError::last_io() { return from_io(common::IoError::last()); }

AugmentError AugmentError::image_processing(std::string message) {
  AugmentError e;
  e.kind = Kind::ImageProcessing;
  e.message = std::move(message);
  return e;
}

AugmentError AugmentError::zip(std::string message) {
  AugmentError e;
  e.kind = Kind::Zip;
  e.message = std::move(message);
  return e;
}

// The default kind is already UnsupportedItem, so no field needs setting.
AugmentError AugmentError::unsupported_item() { return AugmentError{}; }

std::string AugmentError::to_string() const {
  switch (kind) {
    case Kind::Io: return fmt::format("I/O error: {}", io.message);
    case Kind::ImageProcessing: return fmt::format("image processing error: {}", message);
    case Kind::Zip: return fmt::format("zip error: {}", message);
    case Kind::UnsupportedItem: break;
  }
  return "unsupported item type for this augmentation";
}

}  // namespace augment
