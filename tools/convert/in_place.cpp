#include "tools/convert/in_place.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/file_io.h"
#include "base/file_replace.h"
#include "tools/cli/escape.h"
#include "tools/cli/format.h"
#include "tools/judge/deep.h"
#include "tools/judge/transcode.h"
#include "tools/run/say.h"
#include "tools/run/run.h"

namespace vellora::tool {
namespace {

// How long a conversion waits for other processes to close the file:
// before it is replaced (a writer that opens, appends and closes is done in
// a moment), and after, for those that opened the old file just before.
constexpr int kWaitForOthersMs = 1000;

// "root:staff", or the numbers where the names are unknown.
std::string owner_name(uid_t uid, gid_t gid) {
  char buffer[4096];
  passwd user{};
  passwd* found_user = nullptr;
  group grp{};
  group* found_group = nullptr;
  std::string out = getpwuid_r(uid, &user, buffer, sizeof buffer, &found_user) == 0 && found_user
                        ? std::string(user.pw_name)
                        : std::to_string(uid);
  out += ':';
  out += getgrgid_r(gid, &grp, buffer, sizeof buffer, &found_group) == 0 && found_group
             ? std::string(grp.gr_name)
             : std::to_string(gid);
  return out;
}

// A new file in the file's place could not be what the file is: another
// user's, or with bits only its owner may set.
Failure not_its_own(const struct stat& facts, bool owner_kept) {
  if (!owner_kept) {
    return refused(failure_reading_on(formatted(
        "belongs to %s, and a new file in its place could not (convert it as its owner, or "
        "as root)",
        owner_name(facts.st_uid, facts.st_gid).c_str())));
  }
  return refused(failure_reading_on(formatted(
      "has mode %04o, whose set-user-ID, set-group-ID or sticky bit a new file in its place "
      "could not keep (convert it as its owner, or as root)",
      static_cast<unsigned>(facts.st_mode & 07777))));
}

// Why no new file could be made: where the file may be written but its
// folder not, the folder is why.
Failure cannot_begin(const Input& input, int error) {
  const std::string& path = input.path;
  const std::string folder = folder_of(path);
  const bool found_there = input.folder_fd != AT_FDCWD;
  if (error == EACCES && faccessat(found_there ? input.folder_fd : AT_FDCWD,
                                   found_there ? "." : folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    return failure_of("cannot replace",
                      formatted("%s (its folder %s may not be written: the new file goes there)",
                                strerror(error), shown_path(folder).c_str()));
  }
  return failure_of("cannot replace",
                    why_not_replaced(input.folder_fd, name_in_folder(input), error));
}

// A digest of bytes that came in pieces of any sizes, the same for the
// same bytes however they were cut: a prefix of the file read twice is
// checked by it to be what was read the first time.
class Digest {
 public:
  void add(const uint8_t* bytes, size_t size) {
    length_ += size;
    while (carried_ > 0 && carried_ < 8 && size > 0) {
      carry_[carried_++] = *bytes++;
      --size;
    }
    if (carried_ == 8) {
      eat(carry_);
      carried_ = 0;
    }
    for (; size >= 8; bytes += 8, size -= 8) eat(bytes);
    while (size-- > 0) carry_[carried_++] = *bytes++;
  }

  uint64_t value() const {
    uint8_t last[8] = {};
    memcpy(last, carry_, carried_);
    Digest end = *this;
    end.eat(last);
    return mix(end.state_ ^ length_);
  }

 private:
  static uint64_t mix(uint64_t x) {
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9u;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBu;
    return x ^ (x >> 31);
  }
  void eat(const uint8_t* word) {
    uint64_t w = 0;
    memcpy(&w, word, 8);
    state_ = mix(state_ + w) + 0x9E3779B97F4A7C15u;
  }

  uint64_t state_ = 0;
  unsigned long long length_ = 0;
  uint8_t carry_[8] = {};
  size_t carried_ = 0;
};

// The text goes to a new file only from the first byte where it differs
// from the file's own, so that a file already in its target form is never
// written. The file's bytes it compares with are those the conversion read
// (source()), never read again: on some file systems a second read of a
// file is not what the first gave. Only the text so far that matched them
// is read again when the new file begins, and checked to be what matched.
class InPlaceSink final : public Sink {
 public:
  InPlaceSink(const InPlaceSettings& settings, Input& input)
      : settings_(settings), input_(input), read_(compared()) {}

  void source(const uint8_t* bytes, size_t size, unsigned long long at) override {
    source_ = bytes;
    source_size_ = size;
    source_at_ = at;
  }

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
  Digest matched_;                 // of those same_ bytes
  const uint8_t* source_ = nullptr;  // the file's bytes as read, from offset source_at_
  size_t source_size_ = 0;
  unsigned long long source_at_ = 0;
  // A buffer the thread keeps from file to file, for the text so far when
  // it is read again.
  static std::vector<uint8_t>& compared() {
    thread_local std::vector<uint8_t> bytes(kDeepSize);
    return bytes;
  }
  std::vector<uint8_t>& read_;
};

// How many of the bytes are the file's own, from where the text so far
// ends, as the conversion read them.
size_t InPlaceSink::same_length(const uint8_t* bytes, size_t size) {
  if (same_ < source_at_ || same_ >= source_at_ + source_size_) return 0;
  const uint8_t* file = source_ + (same_ - source_at_);
  const size_t most = std::min<size_t>(size, source_size_ - static_cast<size_t>(same_ - source_at_));
  const size_t done =
      memcmp(bytes, file, most) == 0
          ? most
          : static_cast<size_t>(std::mismatch(bytes, bytes + most, file).first - bytes);
  matched_.add(bytes, done);
  return done;
}

// The text differs from the file: the new file is opened and given the
// file's first same_ bytes, the text so far, read again and refused where
// they are not what was read before.
bool InPlaceSink::begin_new_file(Failure& failure) {
  const auto names = static_cast<unsigned long long>(input_.facts.st_nlink);
  if (names > 1 && !settings_.break_links) {
    failure = refused(failure_reading_on(formatted(
        "has %llu names (hard links): replacing it would leave the other names with the old "
        "text (--break-links replaces it anyway)",
        names)));
    return false;
  }
  if (!file_replace::begin_at(input_.folder_fd, name_in_folder(input_), file_,
                              file_replace::Method::unnamed_first, input_.fd)) {
    failure = cannot_begin(input_, errno);
    return false;
  }
  begun_ = true;
  file_.keep_special_bits = true;
  if (!file_.owner_kept || !file_.special_bits_kept) {
    failure = not_its_own(input_.facts, file_.owner_kept);
    return false;
  }
  Digest again;
  for (unsigned long long at = 0; at < same_;) {
    const size_t want = static_cast<size_t>(std::min<unsigned long long>(same_ - at, read_.size()));
    errno = 0;
    const size_t got = file_io::read_full(input_.fd, read_.data(), want, static_cast<off_t>(at));
    if (got < want) {
      failure = failure_of("cannot read", strerror(errno != 0 ? errno : EIO));
      return false;
    }
    again.add(read_.data(), got);
    if (const int error = file_io::write_all(file_.fd, read_.data(), got); error != 0) {
      failure = failure_of("cannot write the new", strerror(error));
      return false;
    }
    at += got;
  }
  if (again.value() != matched_.value()) {
    failure = failure_told(formatted(
        "read again, its first %llu bytes were not what they were: it is left as it is (its "
        "file system does not give back what it gave)",
        same_));
    return false;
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
  if (const int error = file_io::write_all(file_.fd, bytes, size); error != 0) {
    failure = failure_of("cannot write the new", strerror(error));
    return false;
  }
  return true;
}

// A write lease on a file is had only while no other process has it open,
// and while it is held, another process's open of the file waits for it:
// held over the last look and the rename, what any writer writes goes to
// the file that will be replaced only if it opened the file before.
enum class Lease { held, others, none };  // none: not to be had (not its owner, no support)

Lease take_lease(int fd) {
  for (int waited = 0;; ++waited) {
    if (fcntl(fd, F_SETLEASE, F_WRLCK) == 0) return Lease::held;
    if (errno != EAGAIN) return Lease::none;
    if (waited >= kWaitForOthersMs) return Lease::others;
    const timespec a_moment{0, 1000 * 1000};
    nanosleep(&a_moment, nullptr);
  }
}

void release_lease(int fd) { fcntl(fd, F_SETLEASE, F_UNLCK); }

void keep_times(int fd, const struct stat& facts) {
  const timespec times[2] = {facts.st_atim, facts.st_mtim};
  futimens(fd, times);
}

// What another process appended to the old file after its last look, as a
// writer that opened it just before the rename does: converted, and added
// at the new file's end as that writer would have added it, the file then
// given its times again with keep_timestamps. Bytes that do not convert are
// added as they are. False, with why, where some did not.
bool carry_appended(const StreamSettings& stream, const InPlaceSettings& settings,
                    const char* from, const Input& input, int new_fd, Failure& failure) {
  struct stat now {};
  if (fstat(input.fd, &now) != 0 || now.st_size <= input.facts.st_size) return true;
  std::vector<uint8_t> bytes(static_cast<size_t>(now.st_size - input.facts.st_size));
  const size_t got = file_io::read_full(input.fd, bytes.data(), bytes.size(), input.facts.st_size);
  bytes.resize(got);
  Conversion conversion{};
  Unknown unknown{};
  std::string text;
  size_t consumed = 0;
  Stop stop{};
  bool whole = open_conversion(conversion, from, stream.to, stream.lossy, unknown) &&
               convert(conversion, bytes.data(), bytes.size(), true, text, consumed, stop);
  close_conversion(conversion);
  if (!whole) text.append(reinterpret_cast<const char*>(bytes.data()) + consumed, got - consumed);
  const int flags = fcntl(new_fd, F_GETFL);
  fcntl(new_fd, F_SETFL, flags | O_APPEND);
  const int error = file_io::write_all(new_fd, reinterpret_cast<const uint8_t*>(text.data()), text.size());
  if (error == 0 && settings.keep_timestamps) keep_times(new_fd, input.facts);
  // The write cleared the set-user-ID and set-group-ID bits the new file
  // was given (for a process that may not keep them): given again.
  if (error == 0 && (input.facts.st_mode & 07000) != 0 &&
      !file_replace::give_mode(new_fd, input.facts.st_mode)) {
    failure = failure_told(formatted(
        "is replaced, with %zu bytes another process appended meanwhile, but without its "
        "mode's set-user-ID, set-group-ID or sticky bit (%04o), which adding them cleared",
        got, static_cast<unsigned>(input.facts.st_mode & 07777)));
    return false;
  }
  if (error != 0 || !file_io::sync_retrying(new_fd)) {
    failure = failure_told(formatted("is replaced, but %zu bytes another process appended to it "
                                     "meanwhile could not be added: %s",
                                     got, strerror(error != 0 ? error : errno)));
    return false;
  }
  if (!whole) {
    failure = failure_told(formatted("is replaced; %zu bytes another process appended to it "
                                     "meanwhile are not valid %s, and were added as they were",
                                     got - consumed, from));
    return false;
  }
  return true;
}

// The new file takes the file's place, if the file is still as it was
// read and no other process has it open. False, with why, where it does
// not; the new file is closed in every case.
bool place_new_file(InPlaceSink& sink, const StreamSettings& stream,
                    const InPlaceSettings& settings, const char* from, const Input& input,
                    Failure& failure, bool& changed) {
  namespace replace = file_replace;
  replace::NewFile& file = sink.file();
  if (settings.keep_timestamps) keep_times(file.fd, input.facts);
  const Lease lease = take_lease(input.fd);
  if (lease == Lease::others) {
    replace::abandon(file);
    failure = refused(failure_reading_on(
        "is open in another process: not replaced while it is (a writer there would go on "
        "writing to the old file; convert it again once it is closed)"));
    return false;
  }
  struct stat made {};
  const bool made_known = fstat(file.fd, &made) == 0 && settings.taken->take(made);
  const replace::Finish finished = replace::finish(file, &input.facts, true);
  const int error = errno;
  if (finished == replace::Finish::done || finished == replace::Finish::placed_not_synced) {
    settings.taken->forget(input.facts);
  } else if (made_known) {
    settings.taken->forget(made);
  }
  if (lease == Lease::held) release_lease(input.fd);
  switch (finished) {
    case replace::Finish::done:
      break;
    case replace::Finish::changed:
      changed = true;
      failure = refused(
          failure_told("changed while converting: it is left as it is (convert it again)"));
      return false;
    case replace::Finish::not_kept:
      if ((input.facts.st_mode & 07000) != 0 && !file.special_bits_kept) {
        failure = not_its_own(input.facts, true);
        return false;
      }
      [[fallthrough]];
    case replace::Finish::not_synced:
    case replace::Finish::not_placed:
      failure = failure_of("cannot replace", strerror(error));
      return false;
    case replace::Finish::placed_not_synced:
      close(file.fd);
      failure = failure_told(
          formatted("is replaced, but its directory could not be synced: %s", strerror(error)));
      return false;
  }
  // Those that opened the old file while the lease was held write to it
  // once it is released: they are waited for, and what they wrote carried.
  const Lease after = take_lease(input.fd);
  if (after == Lease::held) release_lease(input.fd);
  bool carried = carry_appended(stream, settings, from, input, file.fd, failure);
  if (carried && after == Lease::others) {
    failure = failure_told(
        "is replaced, but a process that opened it meanwhile still has the old file open: "
        "what it writes from now on goes to the old file");
    carried = false;
  }
  close(file.fd);
  return carried;
}

// How often a file that changed while it was converted (a log being
// written) is converted again before it is refused, and the pause before
// each try, doubled each time.
constexpr int kTries = 5;
constexpr long kFirstPauseNs = 2 * 1000 * 1000;

// One conversion of the file as it is now, from its first byte.
InPlaceEnd convert_once(const Say& say, const StreamSettings& stream,
                        const InPlaceSettings& settings, Input& input, const std::string& shown,
                        bool& changed) {
  changed = false;
  InPlaceSink sink(settings, input);
  StreamEnd streamed = convert_stream(say, stream, input, shown, sink);
  InPlaceEnd end{Placed::failed, streamed.from, streamed.failure};
  bool placed = streamed.end != Streamed::failed;
  if (placed && !sink.begun() && sink.same() == streamed.read) {
    if (stream.verbose && streamed.end == Streamed::done) {
      error(say, "%s: already %s, left as it is", shown.c_str(), stream.to);
    }
    end.placed = Placed::unchanged;  // an empty file too: there is nothing to write
    return end;
  }
  if (placed) placed = sink.begin_if_not_yet(end.failure);
  if (!placed) {
    if (sink.begun()) file_replace::abandon(sink.file());
    return end;
  }
  if (place_new_file(sink, stream, settings, streamed.from, input, end.failure, changed)) {
    end.placed = Placed::converted;
  }
  return end;
}

// Whether another run of the tool holds the file's lock while it converts
// it. Not waited for: held open here, the file could not be replaced there
// (its lease needs the file open nowhere else).
bool held_by_another_run(int fd) {
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return false;
  return errno == EWOULDBLOCK;  // no locks here (NFS's need a writer): none held either
}

// Whether path still names the file of those facts; named: what it names.
bool still_named(const Input& input, const struct stat& facts, struct stat& named) {
  return fstatat(input.folder_fd, name_in_folder(input), &named, 0) == 0 &&
         named.st_dev == facts.st_dev && named.st_ino == facts.st_ino;
}

InPlaceEnd convert_taken(const Say& say, const StreamSettings& stream,
                         const InPlaceSettings& settings, Input& input, const std::string& shown,
                         bool anew);

// The file another run replaced while this one waited for it: what its
// path names now, converted (as a rule left as it is: that run's text).
InPlaceEnd convert_anew(const Say& say, const StreamSettings& stream,
                        const InPlaceSettings& settings, const Input& input,
                        const std::string& shown) {
  Opened opened = open_input(input.folder_fd, input.path, name_in_folder(input), input.order,
                             {false, false, false});
  if (const auto* unread = std::get_if<Unreadable>(&opened)) {
    return {Placed::failed, nullptr, failure_of("cannot read", unreadable(*unread))};
  }
  Input& now = std::get<Input>(opened);  // a name given is never passed over
  now.found = input.found;
  InPlaceEnd end = settings.taken->take(now.facts)
                       ? convert_taken(say, stream, settings, now, shown, true)
                       : InPlaceEnd{Placed::reached_again, nullptr, {}};
  close_input(now);
  return end;
}

// The file, taken up by this run, converted: left to another run that
// holds it, and converted again where it changed meanwhile; where it was
// replaced, what its path names now, once (anew: this is that).
InPlaceEnd convert_taken(const Say& say, const StreamSettings& stream,
                         const InPlaceSettings& settings, Input& input, const std::string& shown,
                         bool anew) {
  // Locked: by another run, or by this one, which took it up first another
  // way and has replaced it since it was opened here. A file replaced since
  // it was opened, and not locked, shows as changed once converted.
  struct stat named {};
  if (held_by_another_run(input.fd)) {
    if (!still_named(input, input.facts, named)) {
      if (settings.taken->has(named)) return {Placed::reached_again, nullptr, {}};
      if (!anew) return convert_anew(say, stream, settings, input, shown);
    }
    return {Placed::failed, nullptr,
            refused(failure_told("is being converted by another run, which holds its lock: it "
                                 "is left to that run"))};
  }
  long pause = kFirstPauseNs;
  for (int tries = 1;; ++tries) {
    bool changed = false;
    InPlaceEnd end = convert_once(say, stream, settings, input, shown, changed);
    if (!changed) return end;
    // Replaced meanwhile: by this run, which reached it another way first,
    // or by another (a run that converted it): what the path names now.
    if (!still_named(input, input.facts, named)) {
      if (settings.taken->has(named)) return {Placed::reached_again, nullptr, {}};
      return anew ? end : convert_anew(say, stream, settings, input, shown);
    }
    if (tries == kTries || stopping() || fstat(input.fd, &input.facts) != 0 ||
        lseek(input.fd, 0, SEEK_SET) != 0) {
      if (tries > 1) {
        end.failure = refused(failure_told(formatted(
            "changed while converting, %d times: it is left as it is (it is being written; "
            "convert it again once it is quiet)",
            tries)));
      }
      return end;
    }
    const timespec a_moment{0, pause};
    nanosleep(&a_moment, nullptr);
    pause *= 2;
  }
}

}  // namespace

InPlaceEnd convert_in_place(const Say& say, const StreamSettings& stream,
                            const InPlaceSettings& settings, Input& input,
                            const std::string& shown) {
  if (!settings.taken->take(input.facts)) return {Placed::reached_again, nullptr, {}};
  return convert_taken(say, stream, settings, input, shown, false);
}

}  // namespace vellora::tool
