#include "tools/api/loaded.h"

#include <utility>
#include <vector>

#include "tools/judge/charsets.h"
#include "tools/judge/transcode.h"

namespace vellora::api {
namespace {

// A conversion for each charset named whose module iconv loads.
std::vector<tool::Conversion> load() {
  std::vector<tool::Conversion> kept;
  kept.reserve(tool::named_charsets().size());
  for (const tool::Charset* charset : tool::named_charsets()) {
    // One conversion loads the charset's module; UTF-8, the other side,
    // is built into the C library.
    tool::Conversion conversion{};
    tool::Unknown unknown{};
    if (tool::open_conversion(conversion, charset->charset, "UTF-8", false, unknown)) {
      kept.push_back(std::move(conversion));
    }
  }
  return kept;
}

}  // namespace

void keep_decoders_loaded() {
  // Made by the first call of any thread; the others wait for it. Never
  // closed nor freed: the modules stay until the process ends, and the
  // conversions that hold them stay reachable (no destructor at exit).
  static const auto* const kept = new std::vector<tool::Conversion>(load());
  (void)kept;
}

}  // namespace vellora::api
