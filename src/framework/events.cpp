/*
 * Keeps two separate registries: listener counts per page and event, and the back end's callbacks
 * by id. Pages are only counted here, not called; page_listens and page_reads_payload answer from
 * those counts. An entry in page_counts_ exists only while one of its counts is above zero, so its
 * presence alone means that the page listens.
 */
#include "framework/events.h"

namespace framework {

void EventHub::add_page_listener(PageId page, const std::string& event, bool reads_payload) {
  auto& counts = page_counts_[{page, event}];
  ++(reads_payload ? counts.readers : counts.signals);
}

void EventHub::remove_page_listener(PageId page, const std::string& event, bool reads_payload) {
  auto it = page_counts_.find(std::pair{page, event});
  if (it == page_counts_.end()) return;
  // Removal must pass the same reads_payload as the registration, since the two kinds are counted
  // apart. A removal without a matching registration leaves the count at zero.
  int& count = reads_payload ? it->second.readers : it->second.signals;
  if (count > 0) --count;
  // Dropping the entry at zero is what makes page_listens turn false.
  if (it->second.readers == 0 && it->second.signals == 0) page_counts_.erase(it);
}

void EventHub::forget_page(PageId page) {
  for (auto it = page_counts_.begin(); it != page_counts_.end();) {
    it = it->first.first == page ? page_counts_.erase(it) : std::next(it);
  }
}

bool EventHub::page_listens(PageId page, std::string_view event) const {
  return page_counts_.find(std::pair{page, std::string(event)}) != page_counts_.end();
}

bool EventHub::page_reads_payload(PageId page, std::string_view event) const {
  const auto it = page_counts_.find(std::pair{page, std::string(event)});
  return it != page_counts_.end() && it->second.readers > 0;
}

ListenerId EventHub::listen(std::string event, EventCallback callback) {
  const ListenerId id = next_id_++;
  listeners_.emplace(id, Listener{std::move(event), std::move(callback)});
  return id;
}

void EventHub::unlisten(ListenerId id) { listeners_.erase(id); }

std::vector<EventCallback> EventHub::callbacks_for(std::string_view event) const {
  std::vector<EventCallback> out;
  // The map is ordered by id and ids only grow, so callbacks come out in the order they were
  // registered.
  for (const auto& [id, l] : listeners_) {
    if (l.event == event) out.push_back(l.callback);
  }
  return out;
}

}  // namespace framework
