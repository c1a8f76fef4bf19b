// Retrieved data handed back through a method's in/out argument (a message, an article, its header).
#pragma once
#include <string>

#include "platform/automation/variant.h"

namespace qs::control {

// The variant an in/out argument stands for (a variant by reference is followed once).
VARIANT *ArgumentTarget(VARIANT *argument);

// Replaces what an in/out argument holds with a copy of `value`; an omitted one (null, or the missing
// marker) is left alone.
void SetArgument(VARIANT *argument, const VARIANT &value);

// A method's Long result (a count, or -1); a null result is left alone.
void SetLongResult(VARIANT *result, LONG value);

// Puts `data` into the argument: a new byte array of every octet when it held a byte array, else text.
HRESULT StoreData(VARIANT *argument, const std::string &data);

}  // namespace qs::control
