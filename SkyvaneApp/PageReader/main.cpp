// skyvane-page-reader: reads public pages for Skyvane in hidden web pages. Speaks one JSON
// object per line on its standard input and output; see PageReaderHelper.
#include "SkyvaneApp/PageReader/PageReaderHelper.h"
#include "SkyvaneApp/PageReader/PageReaderIdle.h"

#include <QApplication>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Moves the protocol off fds 0 and 1, so that nothing the engine or its child processes print
// or inherit can reach the channel; stray output goes to standard error instead.
void takeChannel(int& input, int& output) {
    input = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
    output = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    const int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (devNull >= 0) {
        ::dup2(devNull, STDIN_FILENO);
        ::close(devNull);
    }
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
}

void prepareEngine() {
    // Never shown: no display connection is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Chromium's sandbox cannot run as root; for anyone else it stays on, whatever was inherited.
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    else
        qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    // Nothing inherited may open a debugging port or change the engine's behaviour.
    qunsetenv("QTWEBENGINE_REMOTE_DEBUGGING");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            "--disable-gpu --disable-background-networking --disable-component-update --disable-sync"
            " --no-first-run --disable-breakpad --disable-features=MediaRouter"
            // A page's script heap is bounded; past it the page's process ends, and with it the read.
            " --js-flags=--max-old-space-size=384");
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        qputenv("QT_LOGGING_RULES", "qt.webenginecontext.debug=false");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 1) // Qt needs the program's name in argv[0]
        return 2;
    std::signal(SIGPIPE, SIG_IGN);
    int input = -1;
    int output = -1;
    takeChannel(input, output);
    if (input < 0 || output < 0)
        return 2;
    const double idleSeconds =
        skyvane::pageReaderIdleSeconds(argc, argv).value_or(skyvane::kPageReaderIdleSeconds);
    prepareEngine();
    int qtArgc = 1; // no argument reaches the engine as a flag
    QApplication app(qtArgc, argv);
    QApplication::setApplicationName(QStringLiteral("skyvane-page-reader"));
    QApplication::setQuitOnLastWindowClosed(false);
    int rc = 0;
    {
        skyvane::PageReaderHelper helper(input, output, static_cast<int>(idleSeconds * 1000));
        rc = QApplication::exec();
    }
    return rc;
}
