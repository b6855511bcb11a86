#pragma once
// Display value to stored count: the rule of the named fields (config/Fields.h), which
// every editor of the forms uses.

#include "config/Fields.h"

namespace forms {

using fields::toStoredCount;

}  // namespace forms
