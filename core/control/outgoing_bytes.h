// The bytes a caller's variant stands for when a stream control sends it: Write's buffer and SendKey's key.
#pragma once
#include <string>

#include "platform/automation/variant.h"

namespace qs::control {

// Write's Buffer: a text (its UTF-8 bytes) or a one-dimensional byte array, also by reference; Length
// (when given, not negative) limits the amount. E_INVALIDARG for anything else, or the Length's
// conversion error.
HRESULT BytesToWrite(const VARIANT &buffer, const VARIANT &length, std::string *out);

// SendKey's Key: an integer 0 to 255 or a byte (that byte), or a text of at most `maxChars` characters
// (its UTF-8 bytes, so a one-character text sends the whole character). A zero byte or an empty text
// is nothing to send. E_INVALIDARG for anything else.
HRESULT KeyBytes(const VARIANT &key, std::size_t maxChars, std::string *out);

}  // namespace qs::control
