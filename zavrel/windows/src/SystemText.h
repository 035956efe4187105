// SystemText.h — internal steps of the system-text helpers, reachable by the tests.
#pragma once

#include <string>

namespace tivolt {

/// Removes the one carriage return and line feed that the system puts at characters 256 and 257
/// (counted from 1) of a message longer than 256 characters; no other line break is touched.
void trimSystemMessage(std::wstring& message);

}  // namespace tivolt
