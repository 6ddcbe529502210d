#pragma once
// The error of every conversion and archive operation, with its display text.

#include <string>

#include "common/sys_error.h"

namespace augment {

struct AugmentError {
  enum class Kind { Io, ImageProcessing, Zip, UnsupportedItem };

  AugmentError() = default;
  // The Io kind, so TRY passes a system call's error up as this one.
  explicit AugmentError(common::IoError error) : kind(Kind::Io), io(std::move(error)) {}

  Kind kind = Kind::UnsupportedItem;
  common::IoError io;   // Io only
  std::string message;  // ImageProcessing and Zip

  static AugmentError from_io(common::IoError error);
  static AugmentError last_io();  // from the current errno
  static AugmentError image_processing(std::string message);
  static AugmentError zip(std::string message);
  static AugmentError unsupported_item();

  // "I/O error: {}", "image processing error: {}", "zip error: {}" or
  // "unsupported item type for this augmentation".
  std::string to_string() const;
};

}  // namespace augment
