/*
 * Builds the error text StateParam::read answers with when it finds no managed value.
 */
#include "framework/row.h"

namespace framework::rows {

std::string state_not_managed(std::string_view command) {
  return fmt::format("state not managed for field `state` on command `{}`: the application state is not registered",
                     command);
}

}  // namespace framework::rows
