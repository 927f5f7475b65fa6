// The records of a run put what tasks say side by side back in order: the
// output is that of one task after another, the head streams, those behind
// it wait within the memory bound, and a stop drops what comes after.
#include "tools/run/records.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/files.h"

namespace {

using vellora::tool::kHandOver;
using vellora::tool::Record;
using vellora::tool::record_close;
using vellora::tool::record_count;
using vellora::tool::record_dropped;
using vellora::tool::record_write;
using vellora::tool::Records;
using vellora::tool::records_end;
using vellora::tool::RecordsEnd;
using vellora::tool::records_start;
using vellora::tool::records_stop;
using vellora::tool::Stream;
using vellora_test::TempDir;

// The run's text goes to a file the test reads back.
struct Output {
  TempDir dir;
  std::string path = dir.at("text");
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ~Output() { close(fd); }
  std::string text() const {
    const auto bytes = vellora_test::read_bytes(path);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
  }
};

// A run's records, opened in turn.
struct RunRecords {
  Records* records;
  Record* open() { return vellora::tool::record_open(*records); }
  RecordsEnd end() { return records_end(records); }
};

void write(Record* record, const std::string& bytes) {
  ASSERT_EQ(record_write(record, Stream::text, bytes.data(), bytes.size()), 0);
}

// What record i says: its number many times, in pieces of many sizes, some
// past what a worker keeps to itself.
std::vector<std::string> pieces_of(size_t i) {
  std::mt19937 random(static_cast<unsigned>(i));
  std::vector<std::string> pieces;
  const size_t count = random() % 6;
  for (size_t n = 0; n < count; ++n) {
    const size_t size = random() % 4 == 0 ? kHandOver + random() % 1000 : random() % 200;
    pieces.push_back(std::string(size, static_cast<char>('a' + i % 26)) + std::to_string(i) + "\n");
  }
  return pieces;
}

TEST(RecordsThreads, WhatTasksSaySideBySideComesOutAsOneAfterAnother) {
  Output out;
  constexpr size_t kRecords = 300;
  constexpr size_t kWorkers = 8;
  RunRecords run{records_start(2 * kWorkers, 4 * kHandOver, out.fd)};
  std::vector<std::string> expected(kRecords);
  for (size_t i = 0; i < kRecords; ++i) {
    for (const std::string& piece : pieces_of(i)) expected[i] += piece;
  }
  // Each worker writes every kWorkers-th record, after the one before it
  // was opened; the opener waits while the window is full.
  std::vector<std::atomic<Record*>> opened(kRecords);
  std::vector<std::thread> workers;
  for (size_t w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&, w] {
      for (size_t i = w; i < kRecords; i += kWorkers) {
        Record* record = nullptr;
        while ((record = opened[i].load()) == nullptr) std::this_thread::yield();
        for (const std::string& piece : pieces_of(i)) {
          write(record, piece);
          if (piece.size() % 3 == 0) std::this_thread::yield();
        }
        record_close(record);
      }
    });
  }
  for (size_t i = 0; i < kRecords; ++i) opened[i] = run.open();
  for (std::thread& worker : workers) worker.join();
  std::string all;
  for (const std::string& each : expected) all += each;
  EXPECT_TRUE(out.text() == all) << "the records out of order";
  EXPECT_EQ(run.end().text_error, 0);
}

// Whether a call ends within a while: a worker that waits for memory does
// not, until the head moves on.
template <typename Call>
bool ends_soon(std::thread& thread, std::atomic<bool>& done, Call call) {
  thread = std::thread([&done, call] {
    call();
    done = true;
  });
  for (int i = 0; i < 50 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return done;
}

TEST(RecordsThreads, RecordsBehindTheHeadWaitWithinTheBoundAndTheHeadNever) {
  Output out;
  const size_t bound = kHandOver * 3 / 2;  // one hand-over fits, not two
  RunRecords run{records_start(8, bound, out.fd)};
  Record* head = run.open();
  Record* second = run.open();
  Record* third = run.open();
  const std::string b(kHandOver, 'b'), c(kHandOver, 'c'), a(4 * bound, 'a');
  write(second, b);  // handed over: within the bound
  std::atomic<bool> third_done{false};
  std::thread third_writer;
  EXPECT_FALSE(ends_soon(third_writer, third_done, [&] { write(third, c); }))
      << "a second hand-over behind the head would pass the bound";
  write(head, a);  // the head streams whatever it says
  EXPECT_EQ(out.text(), a);
  record_close(second);
  record_close(head);  // the second goes out, the third comes due
  third_writer.join();
  EXPECT_TRUE(third_done);
  record_close(third);
  EXPECT_TRUE(out.text() == a + b + c);
  run.end();
}

// What a record counts goes with its words: counted once they are written
// out, and dropped with them (counted before the stop or after it).
TEST(RecordsThreads, AStopDropsWhatComesAfterTheRecordAndNothingMoreIsOpened) {
  Output out;
  RunRecords run{records_start(8, 1 << 20, out.fd)};
  std::vector<Record*> records;
  for (int i = 0; i < 4; ++i) records.push_back(run.open());
  write(records[2], "third\n");
  record_count(records[2], 0);
  write(records[1], "second\n");
  record_count(records[1], 0);
  record_count(records[1], 1);
  records_stop(records[1]);
  record_count(records[3], 0);
  EXPECT_FALSE(record_dropped(records[1]));
  EXPECT_TRUE(record_dropped(records[2]));
  EXPECT_TRUE(record_dropped(records[3]));
  write(records[3], "fourth\n");
  EXPECT_EQ(run.open(), nullptr);
  write(records[0], "first\n");
  record_count(records[0], 0);
  for (size_t i = 1; i < records.size(); ++i) record_close(records[i]);
  EXPECT_EQ(out.text(), "") << "nothing out before the head";
  record_close(records[0]);
  EXPECT_EQ(out.text(), "first\nsecond\n");
  const RecordsEnd end = run.end();
  EXPECT_EQ(end.counted[0], 2u);
  EXPECT_EQ(end.counted[1], 1u);
  EXPECT_EQ(records_end(records_start(8, 1 << 20, out.fd)).counted[0], 0u)
      << "a run counts from 0";
}

TEST(RecordsThreads, AFailedWriteOfTextStopsTheRunAfterItsRecord) {
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (full < 0) GTEST_SKIP() << "no /dev/full here";
  RunRecords run{records_start(8, 1 << 20, full)};
  Record* first = run.open();
  Record* second = run.open();
  const std::string text(kHandOver, 't');
  EXPECT_EQ(record_write(first, Stream::text, text.data(), text.size(), 7), ENOSPC);
  EXPECT_TRUE(record_dropped(second));
  record_close(first);
  record_close(second);
  const RecordsEnd end = run.end();
  EXPECT_EQ(end.text_error, ENOSPC);
  EXPECT_EQ(end.text_failed_at, 7u) << "the input whose text it was";
  close(full);
}

// A record behind the head holds the texts of several inputs; the write
// that fails once it reaches the head names the input whose text failed,
// not the first of the record's.
TEST(RecordsThreads, AFailedWriteOfTextBehindTheHeadNamesItsInput) {
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (full < 0) GTEST_SKIP() << "no /dev/full here";
  RunRecords run{records_start(8, 1 << 20, full)};
  Record* head = run.open();
  Record* behind = run.open();
  EXPECT_EQ(record_write(behind, Stream::text, "", 0, 3), 0);
  EXPECT_EQ(record_write(behind, Stream::text, "text", 4, 4), 0) << "kept until the head is out";
  record_close(behind);
  record_close(head);
  const RecordsEnd end = run.end();
  EXPECT_EQ(end.text_error, ENOSPC);
  EXPECT_EQ(end.text_failed_at, 4u);
  close(full);
}

}  // namespace
