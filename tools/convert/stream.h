// One input's text converted as it is read, to a sink: read ahead up to
// kDeepSize bytes at a time, decoded with the encoding given or the one the
// deeper look is sure of, written through iconv(3). An invalid sequence, a
// character the target cannot write or input that ends inside a sequence
// stops it, with the byte offset counted from the input's first byte (its
// byte-order mark too). Where the text so far was ASCII only, the deeper
// look judges the text anew where the ASCII ends, and the conversion goes
// on from what it finds; where GBK was judged and a GB18030 four-byte
// sequence comes later, it goes on as GB18030. A declaration of the text's
// charset in its head or at its end is written anew with the charset it is
// converted to (declaration.h); one its bytes belie is noted.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "tools/run/say.h"
#include "tools/convert/failure.h"
#include "tools/convert/sink.h"
#include "tools/judge/deep.h"
#include "tools/judge/transcode.h"
#include "tools/run/input.h"

namespace vellora::tool {

struct StreamSettings {
  const char* from;  // null: judged by the deeper look, input by input
  const char* to;
  bool lossy;        // replace what stops it with U+FFFD (or ?) and go on
  bool verbose;      // say what each input is converted from, and how that was found
  bool ascii_to;     // `to` writes ASCII as ASCII, so a declaration of the charset can be
                     // written anew in it (declaration.h); else a text that has one is refused
};

// Whether the charset writes ASCII as ASCII (UTF-8, GBK, ..., not UTF-16).
bool writes_ascii(const char* charset);

// Where the bytes of an input come from: a file's descriptor, or what a
// caller of the judge's library hands over.
class Source {
 public:
  // Up to count bytes, one whole read: until count bytes, the end or an
  // error. 0 with error 0 at the end. start: the first read of the input.
  virtual size_t read(uint8_t* out, size_t count, bool start, int& error) = 0;
  // Whether more of the input follows the first count bytes read, bound
  // being the most that one read asked for.
  virtual bool more_follows(size_t count, size_t bound) = 0;

 protected:
  ~Source() = default;
};

enum class Streamed { done, empty, failed };

// What came of an input's conversion.
struct StreamEnd {
  Streamed end;
  const char* from;             // what it was decoded from; null where nothing was chosen
  unsigned long long read;      // bytes read from the input
  Failure failure;              // with failed
  Stop stop{};                  // where a sequence stopped the text, if one did (fault none else)
  bool judged = false;          // the deeper look chose (or refused) the encoding:
  Deep deep{};                  // its answer
};

// Converts the input, open at its start, to the sink. say: the task's, for
// the notes of --verbose and --lossy; shown: the input as they name it.
StreamEnd convert_stream(const Say& say, const StreamSettings& settings, Input& input,
                         const std::string& shown, Sink& sink);
StreamEnd convert_stream(const Say& say, const StreamSettings& settings, Source& source,
                         const std::string& shown, Sink& sink);

}  // namespace vellora::tool
