#include "test_support.h"

namespace testsupport {
QString sourceDir()
{
    return QStringLiteral(SOURCE_TESTS_DIR);
}
} // namespace testsupport
