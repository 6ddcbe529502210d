/*
 * Writes ZIP archives by deflating on a pool of threads while the adding thread makes the minizip
 * calls. A file is cut into chunks that go into two queues: workers take from `to_deflate`, and
 * the adding thread takes the same chunks back from `in_order`, oldest first, once they are done.
 * When too many are pending the adding thread waits, which bounds the memory held. finish() must
 * succeed for the archive to be whole, and nothing may be added after it, since the workers are
 * gone.
 */
#include "modules/augment/archive/zip_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <utility>
#include <mutex>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include <minizip/zip.h>

#include "common/thread.h"

namespace augment::archive {

namespace {

constexpr int kLevel = 6;
constexpr size_t kReadSize = 65536;
// A file is split into chunks of this size, each deflated on its own thread.
constexpr size_t kChunkSize = size_t{256} << 10;
// The window a chunk's deflate is primed with: the previous chunk's end.
constexpr size_t kDictionarySize = 32768;
// 1980-01-01 00:00:00 as MS-DOS date (high half) and time.
constexpr unsigned long kDosDateTime = 0x0021UL << 16;
constexpr int kUnixHost = 3;
// The largest value that a 32-bit size field of a plain ZIP entry can hold.
constexpr uint64_t kZip32Limit = 0xFFFFFFFFu;

// One piece of one entry's data, or a folder entry; deflated by a worker and
// written by the adding thread in the order it was queued.
struct Chunk {
  std::string name;  // set on an entry's first chunk
  bool folder = false;
  bool first = false;
  bool last = false;
  bool large = false;  // the entry needs the large-file extension
  std::string input;
  // Kept apart from `input`, which the worker frees before write() needs the length.
  uint64_t input_size = 0;
  std::string dictionary;
  // Filled by the worker.
  std::string output;
  uLong crc = 0;
  int status = Z_OK;
  // Set under the lock. The adding thread reads the worker's results after it has seen this flag.
  bool done = false;
};

}  // namespace

// `mu` guards what the workers share: `to_deflate`, `stopping` and a chunk's `done`. `in_order`
// and the entry totals are touched by the adding thread alone, so queue() and finish() may look at
// `in_order` without the lock. A writer must therefore be used by one thread at a time.
struct ZipWriter::State {
  zipFile zip = nullptr;
  std::mutex mu;
  std::condition_variable work_ready;  // a chunk to deflate, or stopping
  std::condition_variable chunk_done;
  std::deque<std::shared_ptr<Chunk>> to_deflate;
  std::deque<std::shared_ptr<Chunk>> in_order;  // every queued chunk, oldest first
  size_t window = 0;
  bool stopping = false;
  std::vector<std::thread> workers;
  // The entry being written out.
  uLong crc = 0;
  uint64_t size = 0;
  // Stays set after a chunk fails, because writing later chunks would leave a gap in the stream.
  bool failed = false;

  void work() {
    z_stream z{};
    // Negative window bits give raw deflate without the zlib header, as ZIP needs. If this fails,
    // the thread still takes chunks and marks them with an error; otherwise write_oldest would
    // wait for them forever.
    const bool ready = deflateInit2(&z, kLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    for (;;) {
      std::shared_ptr<Chunk> c;
      {
        std::unique_lock lock(mu);
        work_ready.wait(lock, [&] { return stopping || !to_deflate.empty(); });
        // Waking with an empty queue can only mean that `stopping` is set.
        if (to_deflate.empty()) break;
        c = std::move(to_deflate.front());
        to_deflate.pop_front();
      }
      c->status = ready ? deflate_chunk(z, *c) : Z_MEM_ERROR;
      {
        std::lock_guard lock(mu);
        c->done = true;
      }
      chunk_done.notify_all();
    }
    if (ready) deflateEnd(&z);
  }

  static int deflate_chunk(z_stream& z, Chunk& c) {
    c.crc = crc32_z(0, reinterpret_cast<const Bytef*>(c.input.data()), c.input.size());
    if (c.folder) return Z_OK;
    if (deflateReset(&z) != Z_OK) return Z_STREAM_ERROR;
    // The dictionary must follow the reset, which clears it. It lets matches reach back into the
    // previous chunk, which a reader has unpacked by then.
    if (!c.dictionary.empty() &&
        deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(c.dictionary.data()),
                             static_cast<uInt>(c.dictionary.size())) != Z_OK) {
      return Z_STREAM_ERROR;
    }
    // The extra bytes leave room for the marker that a sync flush appends.
    c.output.resize(deflateBound(&z, c.input.size()) + 16);
    z.next_in = reinterpret_cast<Bytef*>(c.input.data());
    z.avail_in = static_cast<uInt>(c.input.size());
    z.next_out = reinterpret_cast<Bytef*>(c.output.data());
    z.avail_out = static_cast<uInt>(c.output.size());
    // A sync flush ends a middle chunk on a byte boundary with no final
    // block, so the chunks join into one stream.
    const int rc = deflate(&z, c.last ? Z_FINISH : Z_SYNC_FLUSH);
    if (rc != (c.last ? Z_STREAM_END : Z_OK) || z.avail_in != 0) return Z_BUF_ERROR;
    c.output.resize(c.output.size() - z.avail_out);
    // The swap gives the memory back, where clear() could keep the capacity.
    std::string().swap(c.input);
    return Z_OK;
  }

  // Queues a chunk; writes out the oldest ones while too many are pending.
  common::Status<AugmentError> queue(std::shared_ptr<Chunk> c) {
    {
      std::lock_guard lock(mu);
      in_order.push_back(c);
      to_deflate.push_back(std::move(c));
    }
    work_ready.notify_one();
    while (in_order.size() > window) TRY(write_oldest());
    return common::Unit{};
  }

  // Waits for the oldest chunk even when later ones are done, because an entry's data must be
  // written in order.
  common::Status<AugmentError> write_oldest() {
    std::shared_ptr<Chunk> c;
    {
      std::unique_lock lock(mu);
      c = in_order.front();
      chunk_done.wait(lock, [&] { return c->done; });
      in_order.pop_front();
    }
    if (failed) return common::err(AugmentError::zip("the archive could not be written"));
    auto s = write(*c);
    if (!s) failed = true;
    return s;
  }

  common::Status<AugmentError> write(Chunk& c) {
    if (c.status != Z_OK) return common::err(AugmentError::zip(fmt::format("deflate failed: {}", zError(c.status))));
    if (c.first) {
      zip_fileinfo info{};
      info.dosDate = kDosDateTime;
      // The Unix mode sits in the upper 16 bits, and the host number passed below tells readers to
      // interpret it that way.
      info.external_fa = static_cast<unsigned long>(c.folder ? 040755 : 0100644) << 16;
      const bool ascii = std::all_of(c.name.begin(), c.name.end(), [](char ch) { return (ch & 0x80) == 0; });
      // The 1 after the level selects raw mode: minizip stores the bytes as given, so size and CRC
      // must be supplied at close. Flag 0x800 marks a UTF-8 name and is left off for plain ASCII.
      const int rc = zipOpenNewFileInZip4_64(
          zip, c.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, c.folder ? 0 : Z_DEFLATED,
          c.folder ? 0 : kLevel, 1, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0, (kUnixHost << 8) | 20,
          ascii ? 0 : 0x800, c.large ? 1 : 0);
      if (rc != ZIP_OK) return common::err(minizip_error(rc));
      crc = 0;
      size = 0;
    }
    if (!c.output.empty()) {
      const int rc = zipWriteInFileInZip(zip, c.output.data(), static_cast<unsigned>(c.output.size()));
      if (rc != ZIP_OK) return common::err(minizip_error(rc));
    }
    // Joins the two CRCs using the length of the second part, so the data need not be read again.
    crc = crc32_combine(crc, c.crc, static_cast<z_off_t>(c.input_size));
    size += c.input_size;
    return close_if_last(c);
  }

  common::Status<AugmentError> close_if_last(const Chunk& c) {
    if (!c.last) return common::Unit{};
    // A file below the limit when it was added may have grown since, and its header was written
    // without the large-file extension.
    if (!c.large && size > kZip32Limit) {
      return common::err(AugmentError::zip(fmt::format("{} grew past 4 GiB while it was read", c.name)));
    }
    const int rc = zipCloseFileInZipRaw64(zip, size, crc);
    if (rc != ZIP_OK) return common::err(minizip_error(rc));
    return common::Unit{};
  }

  static AugmentError minizip_error(int rc) {
    if (rc == ZIP_ERRNO && errno != 0) return AugmentError::last_io();
    return AugmentError::zip(fmt::format("the archive could not be written (minizip error {})", rc));
  }

  // Runs a second time when the destructor follows finish(), and then finds no workers to join.
  // Clearing `to_deflate` spares the workers chunks that will not be written.
  void stop() {
    {
      std::lock_guard lock(mu);
      stopping = true;
      to_deflate.clear();
    }
    work_ready.notify_all();
    for (std::thread& t : workers) t.join();
    workers.clear();
    in_order.clear();
  }
};

common::Result<std::unique_ptr<ZipWriter>, AugmentError> ZipWriter::create(const std::filesystem::path& path) {
  TRY(common::open_file(path, O_WRONLY | O_CREAT | O_TRUNC, 0666));
  auto state = std::make_unique<State>();
  // zipOpen64 answers a bare null on failure, so errno is cleared first to tell whether it holds a
  // cause.
  errno = 0;
  state->zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (state->zip == nullptr) {
    if (errno != 0) return common::err(AugmentError::last_io());
    return common::err(AugmentError::zip("the archive could not be created"));
  }
  const unsigned threads = common::usable_cores();
  // Four chunks for each thread: 8 threads allow 32 pending chunks, or 8 MiB of input.
  state->window = size_t{4} * threads;
  // The threads keep a raw pointer to the State, which stays at its address when the unique_ptr
  // moves into the writer.
  for (unsigned i = 0; i < threads; ++i) state->workers.push_back(common::start_thread(kZipWriterThreadName, [s = state.get()] { s->work(); }));
  return std::unique_ptr<ZipWriter>(new ZipWriter(std::move(state)));
}

ZipWriter::ZipWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}

ZipWriter::~ZipWriter() {
  state_->stop();
  // Still open here when finish() was not reached or failed early. The result of this close is
  // ignored.
  if (state_->zip != nullptr) zipClose(state_->zip, nullptr);
}

common::Status<AugmentError> ZipWriter::add_folder(const std::string& name) {
  auto c = std::make_shared<Chunk>();
  c->name = name;
  c->folder = c->first = c->last = true;
  return state_->queue(std::move(c));
}

common::Status<AugmentError> ZipWriter::add_file(common::Fd file, const std::string& name) {
  struct stat st {};
  if (::fstat(file.get(), &st) != 0) return common::err(AugmentError::last_io());
  // Decided before reading, because the entry header goes out ahead of the data. The limit itself
  // counts as large, since that value marks a large-file entry in the header.
  const bool large = static_cast<uint64_t>(st.st_size) >= kZip32Limit;
  auto next = [&, first = true]() mutable {
    auto c = std::make_shared<Chunk>();
    c->first = std::exchange(first, false);
    if (c->first) c->name = name;
    c->large = large;
    c->input.reserve(std::min<uint64_t>(kChunkSize, static_cast<uint64_t>(st.st_size) + 1));
    return c;
  };
  std::shared_ptr<Chunk> c = next();
  for (;;) {
    const size_t had = c->input.size();
    c->input.resize(had + std::min(kReadSize, kChunkSize - had));
    const ssize_t n = ::read(file.get(), c->input.data() + had, c->input.size() - had);
    // Cuts the buffer back to what was read. After an interrupted read that is the old length, so
    // the retry continues at the same place.
    c->input.resize(had + static_cast<size_t>(std::max<ssize_t>(n, 0)));
    if (n < 0) {
      if (errno == EINTR) continue;
      return common::err(AugmentError::last_io());
    }
    if (n == 0) break;
    if (c->input.size() < kChunkSize) continue;
    std::shared_ptr<Chunk> following = next();
    // The tail must be copied before the chunk is queued, because its worker frees `input`. The
    // chunk is full here, so it holds more than a dictionary's worth.
    following->dictionary = c->input.substr(c->input.size() - kDictionarySize);
    c->input_size = c->input.size();
    TRY(state_->queue(std::exchange(c, std::move(following))));
  }
  // This chunk may be empty but is still needed to end the deflate stream: a file of 512 KiB gives
  // two full chunks and an empty last one.
  c->last = true;
  c->input_size = c->input.size();
  return state_->queue(std::move(c));
}

common::Status<AugmentError> ZipWriter::finish() {
  while (!state_->in_order.empty()) TRY(state_->write_oldest());
  state_->stop();
  errno = 0;
  const int rc = zipClose(state_->zip, nullptr);
  // zipClose frees the handle even when it fails, so the destructor must not close it again.
  state_->zip = nullptr;
  if (rc != ZIP_OK) return common::err(State::minizip_error(rc));
  return common::Unit{};
}

}  // namespace augment::archive
