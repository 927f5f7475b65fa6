// GBK and Big5 scoring. Every byte of 0x7E or above is taken as the lead of a
// double-byte character; the score adds the share of leads that form a valid
// pair with the next byte (up to 50) to the table weight per pair, which
// grows with how common the characters are. The counting itself is done by
// the path chosen for this processor (txt_score_paths.h).

#include "detect/txt_score.h"
#include "detect/txt_score_paths.h"

namespace vellora::detect {

int32_t dbcs_score_of(const DbcsCounts& c) {
  const double frequency =
      static_cast<double>(c.weight_sum) * 50.0 / static_cast<double>(c.reference);
  const double range = static_cast<double>(c.pairs) * 50.0 / static_cast<double>(c.candidates);
  return static_cast<int32_t>(frequency + range);
}

}  // namespace vellora::detect

using vellora::detect::active_score_path;
using vellora::detect::dbcs_score_of;

int32_t txt_gbk_score(const uint8_t* sample, uint32_t count) {
  return dbcs_score_of(active_score_path().gbk(sample, count));
}

int32_t txt_big5_score(const uint8_t* sample, uint32_t count) {
  return dbcs_score_of(active_score_path().big5(sample, count));
}
