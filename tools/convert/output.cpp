/*
 * Opens, feeds and closes the run's one output. open_output settles on standard output, a FIFO or
 * character device opened directly, or a new file that will replace the named one; it sets
 * replaced for the last alone, and close_output goes by that flag to finish or abandon the new
 * file. In between, OutputSink hands text over with its input's order.
 */
#include "tools/convert/output.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/file_io.h"
#include "tools/cli/escape.h"
#include "tools/run/say.h"

namespace vellora::tool {

bool open_output(const Command& command, const char* path, bool break_links, Output& output) {
  if (path == nullptr || strcmp(path, "-") == 0) return true;
  output.name = shown_path(path);
  struct stat facts {};
  // A failed stat is not reported here: a path that does not exist yet goes on to begin, which
  // sets up the new file.
  const bool found = stat(path, &facts) == 0;
  if (found && S_ISREG(facts.st_mode) && facts.st_nlink > 1 && !break_links) {
    error(Say{command},
          "cannot write %s: it has %llu names (hard links): replacing it would leave the other "
          "names with the old text (--break-links replaces it anyway)",
          output.name.c_str(), static_cast<unsigned long long>(facts.st_nlink));
    return false;
  }
  if (found && (S_ISFIFO(facts.st_mode) || S_ISCHR(facts.st_mode))) {
    output.fd = file_io::open_retrying(path, O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (output.fd >= 0) return true;
  } else if (file_replace::begin(path, output.file)) {
    output.replaced = true;
    output.fd = output.file.fd;
    // Set only once begin has succeeded: the direct ways keep the default ending, as text already
    // sent there cannot be taken back.
    output.after = "; " + output.name + " is left as it was";
    return true;
  }
  error(Say{command}, "cannot write %s: %s", output.name.c_str(), strerror(errno));
  return false;
}

bool close_output(const Command& command, Output& output, bool ok) {
  if (!output.replaced) {
    if (output.fd != STDOUT_FILENO) close(output.fd);
    return ok;
  }
  if (!ok) {
    file_replace::abandon(output.file);
    return false;
  }
  const file_replace::Finish finished = file_replace::finish(output.file);
  if (finished == file_replace::Finish::done) return true;
  // The new text is already in place here, so output.after, which says the old file is kept, is
  // left out.
  if (finished == file_replace::Finish::placed_not_synced) {
    error(Say{command}, "%s is written, but its directory could not be synced: %s",
          output.name.c_str(), strerror(errno));
  } else {
    error(Say{command}, "cannot write %s: %s%s", output.name.c_str(), strerror(errno),
          output.after.c_str());
  }
  return false;
}

bool OutputSink::put(const uint8_t* bytes, size_t size, Failure& failure) {
  if (const int error = write_text(say_, order_, bytes, size); error != 0) {
    failure = failure_of("cannot write", strerror(error));
    failure.subject = output_.name;
    return false;
  }
  return true;
}

}  // namespace vellora::tool
