// The bus tests' application object, for programs that do not bring their own.
#include "tests/SkyvaneApp/Desktop/BusTestSupport.h"

namespace skyvane::test {

void ensureApp() {
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "skyvane-tests";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv); // lives for the whole test program
}

} // namespace skyvane::test
