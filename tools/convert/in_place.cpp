#include "tools/convert/in_place.h"

#include <errno.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "base/file_io.h"
#include "base/file_replace.h"
#include "tools/commands/whole.h"
#include "tools/judge/deep.h"
#include "tools/run/say.h"

namespace vellora::tool {
namespace {

// The text goes to a new file only from the first byte where it differs
// from the file's own, so that a file already in its target form is never
// written.
class InPlaceSink final : public Sink {
 public:
  InPlaceSink(const InPlaceSettings& settings, Input& input)
      : settings_(settings), input_(input), read_(kDeepSize) {}

  bool put(const uint8_t* bytes, size_t size, Failure& failure) override;

  // The text is the file's start alone (the file ends in bytes that give no
  // text): a text of its own all the same, written out.
  bool begin_if_not_yet(Failure& failure) { return begun_ || begin_new_file(failure); }

  bool begun() const { return begun_; }
  unsigned long long same() const { return same_; }
  file_replace::NewFile& file() { return file_; }

 private:
  size_t same_length(const uint8_t* bytes, size_t size);
  bool begin_new_file(Failure& failure);

  const InPlaceSettings& settings_;
  Input& input_;
  file_replace::NewFile file_{};
  bool begun_ = false;             // the new file is open, and holds all text so far
  unsigned long long same_ = 0;    // before that: the text so far is the file's first same_ bytes
  std::vector<uint8_t> read_;      // the file's bytes to compare with
};

// How many of the bytes are the file's own, read from where the text so
// far ends.
size_t InPlaceSink::same_length(const uint8_t* bytes, size_t size) {
  size_t done = 0;
  while (done < size) {
    const size_t want = std::min(size - done, read_.size());
    const size_t got = file_io::read_full(input_.fd, read_.data(), want,
                                          static_cast<off_t>(same_ + done));
    size_t i = 0;
    while (i < got && read_[i] == bytes[done + i]) ++i;
    done += i;
    if (i < want) break;
  }
  return done;
}

// The text differs from the file: the new file is opened and given the
// file's first same_ bytes, the text so far.
bool InPlaceSink::begin_new_file(Failure& failure) {
  const auto names = static_cast<unsigned long long>(input_.facts.st_nlink);
  if (names > 1 && !settings_.break_links) {
    failure = failure_reading_on(formatted(
        "has %llu names (hard links): replacing it would leave the other names with the old "
        "text (--break-links replaces it anyway)",
        names));
    return false;
  }
  if (!file_replace::begin(input_.path.c_str(), file_)) {
    failure = failure_of("cannot replace", strerror(errno));
    return false;
  }
  begun_ = true;
  for (unsigned long long at = 0; at < same_;) {
    const size_t want = static_cast<size_t>(std::min<unsigned long long>(same_ - at, read_.size()));
    errno = 0;
    const size_t got = file_io::read_full(input_.fd, read_.data(), want, static_cast<off_t>(at));
    if (got < want) {
      failure = failure_of("cannot read", strerror(errno != 0 ? errno : EIO));
      return false;
    }
    if (const int error = write_whole(file_.fd, read_.data(), got); error != 0) {
      failure = failure_of("cannot write the new", strerror(error));
      return false;
    }
    at += got;
  }
  return true;
}

bool InPlaceSink::put(const uint8_t* bytes, size_t size, Failure& failure) {
  if (!begun_) {
    const size_t same = same_length(bytes, size);
    same_ += same;
    if (same == size) return true;
    if (!begin_new_file(failure)) return false;
    bytes += same;
    size -= same;
  }
  if (const int error = write_whole(file_.fd, bytes, size); error != 0) {
    failure = failure_of("cannot write the new", strerror(error));
    return false;
  }
  return true;
}

// The new file takes the file's place, if the file is still as it was
// read. False, with why, where it does not.
bool place_new_file(InPlaceSink& sink, const Input& input, Failure& failure) {
  namespace replace = file_replace;
  switch (replace::finish(sink.file(), &input.facts)) {
    case replace::Finish::done:
      return true;
    case replace::Finish::changed:
      failure = failure_told("changed while converting: it is left as it is (convert it again)");
      return false;
    case replace::Finish::not_synced:
    case replace::Finish::not_placed:
      failure = failure_of("cannot replace", strerror(errno));
      return false;
    case replace::Finish::placed_not_synced:
      failure = failure_told(
          formatted("is replaced, but its directory could not be synced: %s", strerror(errno)));
      return false;
  }
  return false;
}

}  // namespace

InPlaceEnd convert_in_place(const Command& command, const StreamSettings& stream,
                            const InPlaceSettings& settings, Input& input,
                            const std::string& shown) {
  InPlaceSink sink(settings, input);
  StreamEnd streamed = convert_stream(command, stream, input, shown, sink);
  InPlaceEnd end{Outcome::failed, streamed.from, streamed.failure};
  bool placed = streamed.end != Streamed::failed;
  if (placed && !sink.begun() && sink.same() == streamed.read) {
    if (stream.verbose && streamed.end == Streamed::done) {
      error(command, "%s: already %s, left as it is", shown.c_str(), stream.to);
    }
    end.outcome = Outcome::unchanged;  // an empty file too: there is nothing to write
    return end;
  }
  if (placed) placed = sink.begin_if_not_yet(end.failure);
  if (!placed) {
    if (sink.begun()) file_replace::abandon(sink.file());
    return end;
  }
  if (place_new_file(sink, input, end.failure)) end.outcome = Outcome::converted;
  return end;
}

}  // namespace vellora::tool
