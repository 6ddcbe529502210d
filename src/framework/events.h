#pragma once
// Who hears which event: the pages that registered a listener, and the
// back end's own listeners. Used on the main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace framework {

using PageId = std::uint64_t;
using ListenerId = std::uint64_t;
using EventCallback = std::function<void(const nlohmann::ordered_json& payload)>;

class EventHub {
 public:
  // A page listener; a page may register one name several times. One that
  // does not read the payload takes the event as a signal.
  void add_page_listener(PageId page, const std::string& event, bool reads_payload = true);
  void remove_page_listener(PageId page, const std::string& event, bool reads_payload = true);
  // A page that reloads or goes away loses its listeners.
  void forget_page(PageId page);
  bool page_listens(PageId page, std::string_view event) const;
  // Whether any of the page's listeners of event reads its payload.
  bool page_reads_payload(PageId page, std::string_view event) const;

  ListenerId listen(std::string event, EventCallback callback);
  void unlisten(ListenerId id);
  // The back-end callbacks for event, copied so they may unlisten while called.
  std::vector<EventCallback> callbacks_for(std::string_view event) const;

 private:
  struct Counts {
    int readers = 0;
    int signals = 0;
  };
  std::map<std::pair<PageId, std::string>, Counts, std::less<>> page_counts_;
  struct Listener {
    std::string event;
    EventCallback callback;
  };
  std::map<ListenerId, Listener> listeners_;
  ListenerId next_id_ = 1;
};

}  // namespace framework
