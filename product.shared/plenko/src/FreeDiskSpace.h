// FreeDiskSpace.h — GetFreeDiskSpaceKB: the space the user may still write on a folder's drive.
#pragma once

#include <cstdint>
#include <string>

namespace plenko {

/// The KB (1024 bytes) available to the calling user on the drive of `folder` (its first two
/// characters, a letter and a colon, name the drive). Only removable, fixed and remote drives
/// answer; any other drive type, or a failing query, answers false with `kilobytes` set to 0.
bool GetFreeDiskSpaceKB(const std::wstring& folder, std::int64_t& kilobytes);

}  // namespace plenko
