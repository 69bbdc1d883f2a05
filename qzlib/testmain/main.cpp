// Shared test entry: a QApplication on the offscreen platform, so timers, sockets, waits and
// widgets work in every test without a display; lock and engine folders private to this process.
#include "htrbtest/run.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace htrbtest {
namespace {
std::unique_ptr<QTemporaryDir> g_run;
QProcessEnvironment g_machine;

// Replaces the machine's runtime folder (single-instance locks) and engine folder (FIREBIRD root and
// lock) by folders inside this process's temporary folder.
void useOwnFolders() {
    g_machine = QProcessEnvironment::systemEnvironment();
    g_run = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/htrb-test-XXXXXX"));
    const QString runtime = g_run->filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    qputenv("HTRB_FIREBIRD_DIR", QFile::encodeName(g_run->filePath(QStringLiteral("firebird"))));
}
} // namespace

QString RunFolder() {
    return g_run ? g_run->path() : QString();
}

const QProcessEnvironment& MachineEnvironment() {
    return g_machine;
}

} // namespace htrbtest

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    htrbtest::useOwnFolders();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
