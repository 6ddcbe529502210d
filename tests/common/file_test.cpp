/*
 * These tests run the file helpers against a real temporary tree, covering atomic replacement,
 * bounded and mapped reads, full writes, socket sends and tree sizes. Expected failures are
 * checked by the errno value in `error().code`. Setup and checks mostly use the unqualified
 * `read_file` and `write_file` from the test support, so a `common::` function is seldom its own
 * witness.
 */
#include "common/file.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/temp_tree.h"

namespace {

namespace fs = std::filesystem;

class FileTest : public test_support::TempTree {};

TEST_F(FileTest, AtomicWriteReplacesTheTargetAndLeavesNothingElse) {
  const fs::path target = dir() / "state.json";
  // A fixed umask makes the mode check below independent of the environment: 0644 under 022 stays
  // 0644. The mask belongs to the whole process, so it is put back after the two writes.
  const mode_t old_mask = ::umask(022);
  ASSERT_TRUE(common::write_atomically(target, "first", 0644).ok());
  ASSERT_TRUE(common::write_atomically(target, "second", 0644).ok());
  ::umask(old_mask);
  EXPECT_EQ(read_file(target), "second");
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  // A folder where the file should go: the rename fails, the temporary
  // file is gone and the folder is untouched.
  fs::create_directories(dir() / "taken" / "inside");
  auto refused = common::write_atomically(dir() / "taken", "x");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().code, EISDIR);
  auto missing = common::write_atomically(dir() / "no" / "such" / "file", "x");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().code, ENOENT);
  // The exact listing proves that neither the successful writes nor the failed ones left a
  // temporary file behind. Only `state.json` and `taken` come from this test.
  EXPECT_EQ(entries(dir()), (std::vector<std::string>{"config", "data", "home", "state", "state.json", "taken", "tmp"}));
}

TEST_F(FileTest, ReadsWholeBoundedAndFromTheHead) {
  write_file(dir() / "ten", "0123456789");
  auto whole = common::read_file(dir() / "ten");
  ASSERT_TRUE(whole.ok());
  EXPECT_EQ(*whole, "0123456789");
  EXPECT_EQ(common::read_file(dir() / "absent").error().code, ENOENT);
  EXPECT_EQ(common::read_file(dir()).error().code, EISDIR);

  struct Case {
    size_t limit;
    bool whole_ok;      // read_all with this limit
    const char* head;   // read_up_to with this limit
  };
  // The file holds 10 bytes, so a limit of 10 still reads it whole. At 9, `read_all` fails rather
  // than cut the content, while `read_up_to` succeeds with the first 9 bytes. At 0 it succeeds
  // with an empty string.
  for (const Case& c : {Case{10, true, "0123456789"}, Case{9, false, "012345678"}, Case{0, false, ""},
                        Case{64, true, "0123456789"}}) {
    auto fd = common::open_file(dir() / "ten", O_RDONLY);
    ASSERT_TRUE(fd.ok());
    auto all = common::read_all(fd->get(), c.limit);
    EXPECT_EQ(all.ok(), c.whole_ok) << c.limit;
    // The first read moved the offset of this same descriptor, so the head has to be read after a
    // rewind.
    ASSERT_EQ(::lseek(fd->get(), 0, SEEK_SET), 0);
    auto head = common::read_up_to(fd->get(), c.limit);
    ASSERT_TRUE(head.ok());
    EXPECT_EQ(*head, c.head) << c.limit;
  }
}

TEST_F(FileTest, ReadsIntoItsOwnMapping) {
  // Sizes about the 2 MiB page: the mapping has room past the size, and the
  // last byte is never lost.
  for (size_t size : {size_t{0}, size_t{10}, (size_t{2} << 20) - 1, size_t{2} << 20, (size_t{2} << 20) + 1,
                      size_t{5'000'000}}) {
    std::string bytes(size, '\0');
    // Since 4096 * 7 is a multiple of 256, `i * 7` alone would make every 4096-byte page identical
    // and hide a repeated or swapped one. With the second term, byte 0 is 0 but byte 4096 is 1.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 4096);
    write_file(dir() / "f", bytes);
    auto read = common::read_file_mapped(dir() / "f");
    ASSERT_TRUE(read.ok()) << size;
    EXPECT_TRUE(read->view() == bytes) << size;
    const char* at = read->view().data();
    common::MappedBytes moved = std::move(*read);
    EXPECT_EQ(moved.view().data(), at) << "moving keeps the bytes in place";
    EXPECT_TRUE(read->view().empty());
  }
  EXPECT_EQ(common::read_file_mapped(dir() / "absent").error().code, ENOENT);
  EXPECT_EQ(common::read_file_mapped(dir()).error().code, EISDIR);

  // A pipe shows no size: what comes through it grows the mapping.
  ASSERT_EQ(::mkfifo((dir() / "pipe").c_str(), 0600), 0);
  const std::string sent(7'000'000, 'p');
  // Opening a FIFO for reading waits for a writer, and 7,000,000 bytes are more than a pipe
  // buffers, so both ends must run at the same time.
  std::thread writer([&] { write_file(dir() / "pipe", sent); });
  auto piped = common::read_file_mapped(dir() / "pipe");
  writer.join();
  ASSERT_TRUE(piped.ok());
  EXPECT_EQ(piped->view().size(), sent.size());
  EXPECT_TRUE(piped->view() == sent);
}

TEST_F(FileTest, WritesEveryByte) {
  const std::string big(3 << 20, 'z');
  ASSERT_TRUE(common::write_file(dir() / "big", big).ok());
  EXPECT_EQ(common::size_or_zero(dir() / "big"), big.size());
  ASSERT_TRUE(common::write_file(dir() / "big", "short").ok());
  EXPECT_EQ(read_file(dir() / "big"), "short");

  // A socket whose peer has gone answers EPIPE, without a signal.
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  common::Fd near(fds[0]);
  common::Fd far(fds[1]);
  ASSERT_TRUE(common::send_all(near.get(), "hello").ok());
  // The limit matches the bytes sent: the peer is still open, so no end of stream would stop a
  // longer read.
  EXPECT_EQ(*common::read_up_to(far.get(), 5), "hello");
  ASSERT_TRUE(far.close().ok());
  EXPECT_FALSE(far.valid());
  auto sent = common::send_all(near.get(), "after");
  ASSERT_FALSE(sent.ok());
  EXPECT_EQ(sent.error().code, EPIPE);
}

TEST_F(FileTest, SizeOfATreeCountsRegularFilesOnly) {
  write_file(dir() / "five", "12345");
  fs::create_symlink(dir() / "five", dir() / "link");
  write_file(dir() / "tree" / "a", "abc");
  write_file(dir() / "tree" / "sub" / "b", "defg");
  fs::create_symlink(dir() / "five", dir() / "tree" / "sub" / "link");
  fs::create_directory_symlink(dir() / "tree", dir() / "tree" / "loop");
  // Deeper than any recursion would like.
  fs::path deep = dir() / "deep";
  for (int i = 0; i < 400; ++i) deep /= "d";
  fs::create_directories(deep);
  write_file(deep / "leaf", "xy");

  // `tree` is 3 + 4 bytes: the link to `five` adds nothing, and `loop`, which points back at
  // `tree`, is not followed. A link as the starting path counts 0, and so does a missing path.
  const std::pair<const char*, uint64_t> cases[] = {
      {"five", 5}, {"link", 0}, {"nothing", 0}, {"tree", 7}, {"deep", 2},
  };
  for (const auto& [name, size] : cases) EXPECT_EQ(common::directory_size(dir() / name), size) << name;
}

}  // namespace
