// DevInfo.cpp — destinations of prospective records.
#include <tralvo/admin/DevInfo.h>

namespace Tralvo400::Admin {

DevInfo::~DevInfo() = default;
DummyDevInfo::~DummyDevInfo() = default;
std::string DummyDevInfo::description() const { return {}; }

}  // namespace Tralvo400::Admin
