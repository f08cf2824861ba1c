#pragma once

#include <QString>

// Helpers shared by the tests.
namespace testsupport {
// Folder with the test's own data files, if any.
QString sourceDir();
} // namespace testsupport
