/*
 * Assembles the content security policy and places it in the framework's security settings. The
 * hosts from the configuration are added to connect-src alone, so the other directives do not
 * change with them.
 */
#include "config/security.h"

#include <fmt/format.h>

#include "config/hosts.h"

namespace config {

std::string content_security_policy() {
  // Hosts fill the placeholders by position, so adding one takes both a new placeholder and a
  // matching argument.
  return fmt::format(
      "default-src 'self' ipc: http://ipc.localhost; "
      "style-src 'self' 'unsafe-inline'; "
      "img-src 'self' data: blob: asset: http://asset.localhost https://asset.localhost; "
      "connect-src 'self' ipc: http://ipc.localhost https://{} https://{} https://{}; "
      "script-src 'self'; "
      "font-src 'self' data:",
      kApiHost, kWebAppHost, kUpdateHost);
}

framework::SecuritySettings security_settings() {
  framework::SecuritySettings s;
  s.csp = content_security_policy();
  s.freeze_prototype = false;
  s.global_api = false;
  s.asset_protocol = false;
  return s;
}

}  // namespace config
