#pragma once
// The folders of one test process: every test binary runs with a single-instance lock folder and an
// embedded-engine folder of its own, so a running installation or a parallel test run never shares
// a lock or an engine with it. Child processes the tests start inherit both.
#include <QProcessEnvironment>
#include <QString>

namespace htrbtest {

// The temporary folder of this test process (removed when the process ends).
QString RunFolder();
// The environment the test process was started with, before the run's own folders replaced
// the machine's.
const QProcessEnvironment& MachineEnvironment();

} // namespace htrbtest
