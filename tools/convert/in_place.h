// A file converted in its own place (--in-place): its text goes to a new
// file that takes its place, with its mode, owner, group, special bits and
// attributes, once the new file is whole and synced, and only while the file
// is still the one that was read. Until the text differs from the file's
// own bytes nothing is written, so a file already in its target form is left
// as it is, untouched. Refused, and left as it was: a file with more than
// one name (unless links may break), one whose owner or special bits a new
// file could not keep, and one another process has open while it would be
// replaced, or another run of the tool is converting (its lock). One that
// changed while it was converted is converted again, a few times, before
// it is refused. What a process that opened it just before it was replaced
// appends to the old file is carried into the new one.
#pragma once

#include <sys/stat.h>

#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "tools/convert/failure.h"
#include "tools/convert/stream.h"
#include "tools/run/input.h"
#include "tools/run/say.h"

namespace vellora::tool {

// The files a run has taken up, by device and inode: one reached again
// (named twice, or under two folders named) is converted once, and has the
// one outcome of the first. The new file that takes a file's place is
// taken up before it does; the old inode then leaves the set, as the system
// may give its number to a new file.
class Taken {
 public:
  // Whether the file is taken up now; false where it was already.
  bool take(const struct stat& facts) {
    std::lock_guard<std::mutex> hold(mutex_);
    return keys_.insert(key(facts)).second;
  }
  // Whether it is taken up.
  bool has(const struct stat& facts) {
    std::lock_guard<std::mutex> hold(mutex_);
    return keys_.count(key(facts)) != 0;
  }
  // It leaves the set (replaced: its inode may be given to a new file).
  void forget(const struct stat& facts) {
    std::lock_guard<std::mutex> hold(mutex_);
    keys_.erase(key(facts));
  }

 private:
  static FileId key(const struct stat& facts) { return {facts.st_dev, facts.st_ino}; }
  std::mutex mutex_;
  std::set<FileId> keys_;
};

struct InPlaceSettings {
  bool break_links;          // a file with more names is replaced too; the others keep the old text
  bool keep_timestamps;      // the new file has the old one's access and modification times
  Taken* taken;              // the run's, one for all its files
};

// What became of a file in its place: converted; unchanged, already in its
// target form; failed (the failure's cause tells a refusal); or reached
// again, a file this run has taken up already by another name or folder,
// whose one outcome is that of the first (nothing is said of it).
enum class Placed { converted, unchanged, failed, reached_again };

struct InPlaceEnd {
  Placed placed;
  const char* from;  // what it was decoded from; null where nothing was chosen
  Failure failure;   // with failed
};

// Converts the regular file open as input in its place.
InPlaceEnd convert_in_place(const Say& say, const StreamSettings& stream,
                            const InPlaceSettings& settings, Input& input,
                            const std::string& shown);

}  // namespace vellora::tool
