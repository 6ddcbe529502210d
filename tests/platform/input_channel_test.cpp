// The bounded input channel and the monitors' end of it: losing events when
// full, closing with the last sender, and the release of keys whose release
// was lost.

#include <gtest/gtest.h>

#include "platform/input_channel.h"

namespace platform {
namespace {

using Kind = InputEvent::Kind;

// Takes events until a wait gives anything else. The deadline is the present moment, so an empty
// channel ends the loop with a timeout instead of blocking the test.
std::vector<InputEvent> drain(InputChannel& ch) {
  std::vector<InputEvent> out;
  while (true) {
    auto got = ch.wait(std::chrono::steady_clock::now());
    if (got.what != InputChannel::Woke::Event) return out;
    out.push_back(got.event);
  }
}

TEST(InputChannel, HoldsAtMost256AndClosesWithTheLastSender) {
  auto ch = InputChannel::create();
  auto a = ch->sender();
  auto b = a;
  for (int i = 0; i < 256; ++i) ASSERT_TRUE(a.try_send(InputEvent::mouse_move(i, 0)));
  // The limit belongs to the channel, not to each sender: the 256 events from a leave no room for
  // b, and the refused event is lost.
  EXPECT_FALSE(b.try_send(InputEvent::mouse_move(999, 0)));
  EXPECT_EQ(drain(*ch).size(), 256u);
  EXPECT_EQ(ch->wait(std::chrono::steady_clock::now()).what, InputChannel::Woke::Timeout);
  // The copy b still counts as a sender, so the channel stays open and takes one more event.
  a.reset();
  ASSERT_TRUE(b.try_send(InputEvent::button_press()));
  b.reset();
  // Waiting events are still read, then the channel is closed.
  EXPECT_EQ(ch->wait(std::nullopt).what, InputChannel::Woke::Event);
  EXPECT_EQ(ch->wait(std::nullopt).what, InputChannel::Woke::Closed);
}

TEST(InputChannel, APokeWakesAtOnceAheadOfWaitingEvents) {
  auto ch = InputChannel::create();
  auto s = ch->sender();
  ASSERT_TRUE(s.try_send(InputEvent::button_press()));
  ch->poke();
  EXPECT_EQ(ch->wait(std::nullopt).what, InputChannel::Woke::Poked);
  EXPECT_EQ(ch->wait(std::nullopt).what, InputChannel::Woke::Event);
}

// The outbox asks for the held keys through its callback, so a test changes what a resync finds by
// editing down. Members are initialised in the order they are declared: ch has to come before the
// two senders made from it.
struct Resync : testing::Test {
  std::shared_ptr<InputChannel> ch = InputChannel::create();
  KeySet down;
  MonitorOutbox outbox{ch->sender(), [this] { return down; }};
  InputChannel::Sender filler = ch->sender();

  // Uses a sender of its own, so the outbox learns that the channel is full when one of its own
  // sends fails.
  void fill() {
    while (filler.try_send(InputEvent::mouse_move(0, 0))) {
    }
  }
};

TEST_F(Resync, ALostReleaseIsSentOnceTheChannelTakesEventsAgain) {
  down.set(bit(InputKey::ShiftLeft));
  down.set(bit(InputKey::KeyA));
  outbox.send(InputEvent::key_press(InputKey::ShiftLeft));
  outbox.send(InputEvent::key_press(InputKey::KeyA));
  outbox.send(InputEvent::key_press(InputKey::KeyB));
  drain(*ch);
  fill();
  down.reset();
  down.set(bit(InputKey::KeyA));  // A still held, Shift and B let go
  outbox.send(InputEvent::key_release(InputKey::ShiftLeft));
  outbox.send(InputEvent::key_release(InputKey::KeyB));
  EXPECT_TRUE(outbox.resync_pending());
  outbox.send(InputEvent::mouse_move(5, 5));  // still full: lost as well
  drain(*ch);
  // The first send with room again: the outbox puts the releases it owes ahead of this event.
  // Shift and B were reported pressed and are now up, A is still down and gets none, and the lost
  // move to 5 is not repeated, which leaves three events.
  outbox.send(InputEvent::mouse_move(7, 7));
  EXPECT_FALSE(outbox.resync_pending());
  auto got = drain(*ch);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].kind, Kind::KeyRelease);
  EXPECT_EQ(got[0].key, InputKey::ShiftLeft);
  EXPECT_EQ(got[1].kind, Kind::KeyRelease);
  EXPECT_EQ(got[1].key, InputKey::KeyB);
  EXPECT_EQ(got[2].kind, Kind::MouseMove);
  EXPECT_EQ(got[2].x, 7);
}

TEST_F(Resync, NothingIsSentForKeysStillDownOrNeverReported) {
  down.set(bit(InputKey::ControlLeft));
  outbox.send(InputEvent::key_press(InputKey::ControlLeft));
  drain(*ch);
  fill();
  outbox.send(InputEvent::key_press(InputKey::KeyS));  // lost: never reported held
  drain(*ch);
  outbox.send(InputEvent::button_press());
  auto got = drain(*ch);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].kind, Kind::ButtonPress);
}

TEST_F(Resync, ResyncThatFindsTheChannelFullAgainWaitsForTheNextEvent) {
  outbox.send(InputEvent::key_press(InputKey::ShiftRight));
  drain(*ch);
  fill();
  outbox.send(InputEvent::key_release(InputKey::ShiftRight));
  // Frees one place, which the filler takes again at once. The owed release therefore finds no
  // room on the next send and has to stay pending.
  auto first = ch->wait(std::chrono::steady_clock::now());  // one place free
  ASSERT_EQ(first.what, InputChannel::Woke::Event);
  filler.try_send(InputEvent::mouse_move(1, 1));
  outbox.send(InputEvent::mouse_move(2, 2));  // full again
  EXPECT_TRUE(outbox.resync_pending());
  drain(*ch);
  outbox.send(InputEvent::mouse_move(3, 3));
  auto got = drain(*ch);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].key, InputKey::ShiftRight);
  EXPECT_EQ(got[0].kind, Kind::KeyRelease);
}

}  // namespace
}  // namespace platform
