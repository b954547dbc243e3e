#pragma once

// The profile documents of a device kind, as its profile list "ProfileList.ini" names them:
// folder + "profilelist"[i]."profileUUID" + ".Json", in list order.

#include <string>
#include <vector>

namespace zarvix::macro {

// Identifiers that are not plain file names are left out, and so is a second entry naming
// the same document. A missing or damaged list gives no paths.
std::vector<std::string> profileDocumentPaths(const std::string& folder);

}  // namespace zarvix::macro
