#pragma once
// The one class id QVEXT serves. The build gives its text (QVEXT_CLASS_ID), and the install step writes
// the same text into the registration entries, so the two cannot drift apart.
#include "platform/com/Com.h"

namespace shellext {

inline constexpr com::CLSID CLSID_ShellExtension = *com::parseGuid(QVEXT_CLASS_ID);

} // namespace shellext
