#include "tools/api/loaded.h"

#include "tools/judge/charsets.h"
#include "tools/judge/transcode.h"

namespace vellora::api {
namespace {

// A conversion for each charset named: at most these.
constexpr size_t kMost = 32;

struct Kept {
  tool::Conversion conversions[kMost];
  size_t count = 0;
};

Kept load() {
  Kept kept;
  for (const tool::Charset* charset : tool::named_charsets()) {
    // One conversion loads the charset's module; UTF-8, the other side,
    // is built into the C library.
    tool::Unknown unknown{};
    if (kept.count < kMost &&
        tool::open_conversion(kept.conversions[kept.count], charset->charset, "UTF-8", false,
                              unknown)) {
      ++kept.count;
    }
  }
  return kept;
}

}  // namespace

void keep_decoders_loaded() {
  // Made by the first call of any thread; the others wait for it. Never
  // closed: the modules stay until the process ends.
  static const Kept kept = load();
  (void)kept;
}

}  // namespace vellora::api
