/*
 * Turns configured program names and command lines into runnable files and arguments, then starts,
 * watches and ends the strand and evaluation programs. TLauncher owns four TProcessHandle objects,
 * one per Slot, whose enum value is also the index. It keeps the Started flags in the shared
 * strand table and evaluationStarted_ in step with the handles. A flag is set only after a
 * successful start and cleared only when the handle reports the end through onEnded. Autostart
 * chains strand starts through a single-shot timer, and close either kills or abandons each
 * handle.
 */
#include "burndesk/launcher.h"

#include <qzlib/dialogs.h>
#include <qzlib/ini.h>
#include <qzlib/log.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <qzlib/process.h>

#include <algorithm>

namespace htrb::desk {

namespace {

const QString kSection = QStringLiteral("Programm");

// Configured paths may use either separator, as on the original stations.
QString nativeSeparators(const QString& path) {
    // Backslashes become slashes before cleaning, so "C:\Prog\..\burnline.exe" becomes
    // "C:/burnline.exe".
    QString p = path;
    return QDir::cleanPath(p.replace(u'\\', u'/'));
}

// Directories are rejected even when marked executable.
bool isRunnableFile(const QString& path) {
    const QFileInfo fi(path);
    return fi.isFile() && fi.isExecutable();
}

// Absolute names are only checked. Names holding a separator resolve against appPath alone. Bare
// names try the launcher's folder, then appPath (an empty one is skipped), then PATH. Every miss
// comes back empty.
QString findRunnable(const QString& name, const QString& appPath) {
    if (QDir::isAbsolutePath(name)) return isRunnableFile(name) ? name : QString();
    if (name.contains(u'/')) {
        const QString inApp = QDir(appPath).absoluteFilePath(name);
        return isRunnableFile(inApp) ? inApp : QString();
    }
    for (const QString& dir : {QCoreApplication::applicationDirPath(), appPath}) {
        const QString candidate = QDir(dir).absoluteFilePath(name);
        if (!dir.isEmpty() && isRunnableFile(candidate)) return candidate;
    }
    return QStandardPaths::findExecutable(name);
}

} // namespace

// Each key falls back to the member's default when the section lacks it.
LauncherSettings LauncherSettings::Read() {
    LauncherSettings s;
    s.Auswerteprogramm = qz::IniReadString(kSection, "Auswerteprogramm", s.Auswerteprogramm);
    s.AuswerteprogrammPfad = qz::IniReadString(kSection, "AuswerteprogrammPfad", s.AuswerteprogrammPfad);
    s.Erfassungsprogramm = qz::IniReadString(kSection, "Erfassungsprogramm", s.Erfassungsprogramm);
    s.ErfassungsProgrammPfad =
        qz::IniReadString(kSection, "ErfassungsProgrammPfad", s.ErfassungsProgrammPfad);
    s.AlleProcesseBeenden = qz::IniReadBool(kSection, "AlleProcesseBeenden", s.AlleProcesseBeenden);
    s.Autostart_Strang = qz::IniReadBool(kSection, "Autostart_Strang", s.Autostart_Strang);
    return s;
}

namespace {

// For "BURNLINE.exe" the candidates are "BURNLINE.exe" and then "burnline". The first one found
// wins, and the result is empty when none is found.
QString findProgram(const QString& name, const QString& appPath) {
    QStringList candidates{name};
    if (name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive)) candidates << name.chopped(4).toLower();
    for (const QString& c : candidates) {
        const QString found = findRunnable(c, appPath);
        if (!found.isEmpty()) return found;
    }
    return {};
}

} // namespace

// On a miss the name keeps its normalized separators.
QString ResolveProgram(const QString& program, const QString& appPath) {
    const QString name = nativeSeparators(program);
    const QString found = findProgram(name, appPath);
    return found.isEmpty() ? name : found;
}

ProgramCommand SplitProgramCommand(const QString& commandLine, const QString& appPath) {
    // splitCommand honours quotes. An empty or blank line yields a command with an empty program.
    const QStringList words = QProcess::splitCommand(commandLine);
    if (words.isEmpty()) return {};
    // An unquoted program path may hold blanks: as the stations' system did, the shortest run of
    // leading words that names a program is the program, the rest are its arguments.
    if (!commandLine.trimmed().startsWith(u'"'))
        for (int n = 1; n <= words.size(); ++n) {
            // Unquoted "C:/Program Files/x.exe -a" splits into "C:/Program", "Files/x.exe" and
            // "-a". One word is not found, two words name the file, so the arguments are ["-a"].
            const QString found = findProgram(nativeSeparators(words.mid(0, n).join(u' ')), appPath);
            if (!found.isEmpty()) return {found, words.mid(n)};
        }
    // Reached for quoted lines or when no leading run was found. The first word is resolved, or
    // kept as is, and the rest are the arguments.
    return {ResolveProgram(words.first(), appPath), words.mid(1)};
}

// ---------------------------------------------------------------------------------------------
TProcessHandle::TProcessHandle(QObject* parent) : QObject(parent) {}

// Abandoned programs are skipped because abandon() cleared process_. The kill waits at most 3 s
// for the end.
TProcessHandle::~TProcessHandle() {
    // A program still running when the launcher ends was meant to end with it.
    if (process_ && process_->state() != QProcess::NotRunning) {
        process_->kill();
        process_->waitForFinished(3000);
    }
}

bool TProcessHandle::start(const QString& program, const QStringList& args, const QString& workDir) {
    // Refusing here keeps a second program from replacing a live one in the same handle.
    if (running()) {
        error_ = QStringLiteral("läuft bereits");
        return false;
    }
    // The previous, finished QProcess is deleted through the event loop rather than at once.
    if (process_) process_->deleteLater();
    process_ = new QProcess(this);
    qz::InheritOnlyStandardChannels(*process_);
    process_->setProcessChannelMode(QProcess::ForwardedChannels);
    process_->setInputChannelMode(QProcess::ForwardedInputChannel);
    process_->setWorkingDirectory(workDir);
    QProcess* p = process_;
    // p is captured so that a late finished signal from a replaced process cannot report an end
    // for the current one.
    connect(p, &QProcess::finished, this, [this, p](int exitCode) {
        if (p == process_) emit ended(exitCode);
    });
    p->start(program, args);
    // Blocks until the program runs or the start fails.
    if (!p->waitForStarted()) {
        error_ = p->errorString();
        return false;
    }
    error_.clear();
    return true;
}

bool TProcessHandle::running() const {
    return process_ && process_->state() != QProcess::NotRunning;
}

qint64 TProcessHandle::pid() const {
    return process_ ? process_->processId() : 0;
}

// Kills at once with no request to close. The flags clear later through ended().
void TProcessHandle::terminate() {
    if (running()) process_->kill();
}

void TProcessHandle::abandon() {
    if (!process_) return;
    // QProcess ends its program when destroyed, and has no way to let go of it; so the watcher is
    // left behind on purpose and the program lives on after the launcher.
    process_->disconnect(this);
    // Detaching from the handle keeps its destruction from deleting the QProcess. Clearing
    // process_ makes running() false and the destructor skip it.
    process_->setParent(nullptr);
    process_ = nullptr;
}

// ---------------------------------------------------------------------------------------------
TLauncher::TLauncher(LauncherSettings settings, std::array<TStrangdef, kMaxStrands>& strands,
                     int anzahlStraenge, QString appPath, QObject* parent)
    : QObject(parent), settings_(std::move(settings)), strands_(strands), anzahlStraenge_(anzahlStraenge),
      appPath_(std::move(appPath)) {
    // Handles are created in Slot order, and each handle's end is routed to onEnded with its own
    // slot.
    for (int i = 0; i < int(handles_.size()); ++i) {
        handles_[i] = std::make_unique<TProcessHandle>();
        const Slot slot = Slot(i);
        connect(handles_[i].get(), &TProcessHandle::ended, this, [this, slot] { onEnded(slot); });
    }
    // Single-shot: each step arms the timer again for the next strand.
    autostart_.setSingleShot(true);
    connect(&autostart_, &QTimer::timeout, this, [this] { autostartFrom(autostartNext_); });
}

TLauncher::~TLauncher() = default;

QString TLauncher::strandProgram() const {
    return SplitProgramCommand(settings_.Erfassungsprogramm, appPath_).program;
}

QStringList TLauncher::strandArguments(int strand) const {
    // The strand's Ident is appended after the configured arguments. strand is 1-based and is not
    // range-checked here.
    return SplitProgramCommand(settings_.Erfassungsprogramm, appPath_).args << strands_[strand - 1].Ident;
}

// An empty configured folder means the program runs in appPath.
QString TLauncher::strandWorkDir() const {
    return settings_.ErfassungsProgrammPfad.isEmpty() ? appPath_
                                                      : nativeSeparators(settings_.ErfassungsProgrammPfad);
}

QString TLauncher::evaluationProgram() const {
    return SplitProgramCommand(settings_.Auswerteprogramm, appPath_).program;
}

QStringList TLauncher::evaluationArguments() const {
    return SplitProgramCommand(settings_.Auswerteprogramm, appPath_).args;
}

QString TLauncher::evaluationWorkDir() const {
    return settings_.AuswerteprogrammPfad.isEmpty() ? appPath_
                                                    : nativeSeparators(settings_.AuswerteprogrammPfad);
}

bool TLauncher::strandStarted(int strand) const {
    return strands_[strand - 1].Started;
}

// All strand entries count, including those beyond anzahlStraenge_.
bool TLauncher::anyStarted() const {
    for (const TStrangdef& s : strands_)
        if (s.Started) return true;
    return evaluationStarted_;
}

bool& TLauncher::startedFlag(Slot slot) {
    // Slot::Strang1 to Strang3 map to indices 0 to 2.
    return slot == Slot::Auswertung ? evaluationStarted_ : strands_[int(slot)].Started;
}

bool TLauncher::startStrand(int strand) {
    TProcessHandle& h = handle(Slot(strand - 1));
    // On failure the configured command, the strand's Ident and the system's reason are logged,
    // and the flag stays unchanged.
    if (!h.start(strandProgram(), strandArguments(strand), strandWorkDir())) {
        qz::LogText("PRC", "Start " + settings_.Erfassungsprogramm + " " + strands_[strand - 1].Ident + ": " +
                               h.errorText());
        return false;
    }
    strands_[strand - 1].Started = true;
    emit stateChanged();
    return true;
}

bool TLauncher::startEvaluation() {
    TProcessHandle& h = handle(Slot::Auswertung);
    if (!h.start(evaluationProgram(), evaluationArguments(), evaluationWorkDir())) {
        qz::LogText("PRC", "Start " + settings_.Auswerteprogramm + ": " + h.errorText());
        return false;
    }
    evaluationStarted_ = true;
    emit stateChanged();
    return true;
}

void TLauncher::toggleStrand(int strand) {
    // Out-of-range numbers are ignored.
    if (strand < 1 || strand > kMaxStrands) return;
    if (strands_[strand - 1].Started)
        handle(Slot(strand - 1)).terminate(); // the flag clears when the end is reported
    else
        startStrand(strand);
}

void TLauncher::toggleEvaluation() {
    if (evaluationStarted_)
        handle(Slot::Auswertung).terminate();
    else
        startEvaluation();
}

void TLauncher::onEnded(Slot slot) {
    startedFlag(slot) = false;
    emit stateChanged();
}

void TLauncher::activate(int delayMs) {
    // The interval is taken from the first activation only.
    if (!firstActivation_) return;
    firstActivation_ = false;
    if (!settings_.Autostart_Strang) return;
    autostart_.setInterval(delayMs);
    autostartFrom(0);
}

// Waits before each active strand; `strand` 0 only schedules the first one.
void TLauncher::autostartFrom(int strand) {
    // Strand 0 starts nothing. A strand already started is skipped. A failed start shows the
    // error, emits autostartFinished and stops the chain.
    if (strand >= 1 && !strands_[strand - 1].Started && !startStrand(strand)) {
        qz::RunDialog(
            {qz::DialogKind::Error, QStringLiteral("HTRB 519 Admin"), handle(Slot(strand - 1)).errorText()});
        emit autostartFinished();
        return;
    }
    // With only strands 1 and 3 active, step 0 schedules 1 and step 1 skips 2 to schedule 3. Step
    // 3 finds nothing further and finishes.
    int next = strand + 1;
    while (next <= kMaxStrands && !strands_[next - 1].Active)
        ++next;
    if (next > kMaxStrands) {
        emit autostartFinished();
        return;
    }
    autostartNext_ = next;
    autostart_.start();
}

std::vector<Slot> TLauncher::close(const std::function<bool()>& askEnd) {
    // Stops a pending autostart step, so no strand starts while closing.
    autostart_.stop();
    std::vector<Slot> ended;
    if (!anyStarted()) return ended;
    // askEnd is asked only when AlleProcesseBeenden is off, and a null askEnd counts as no.
    if (settings_.AlleProcesseBeenden || (askEnd && askEnd())) {
        if (evaluationStarted_) ended.push_back(Slot::Auswertung);
        for (int i = 1; i <= kMaxStrands; ++i)
            if (i <= anzahlStraenge_ && strands_[i - 1].Started) ended.push_back(Slot(i - 1));
        for (Slot s : ended)
            handle(s).terminate();
    }
    // Every slot not ended is abandoned, idle ones included, so its program outlives the launcher.
    for (int i = 0; i < int(handles_.size()); ++i)
        if (std::find(ended.begin(), ended.end(), Slot(i)) == ended.end()) handles_[i]->abandon();
    return ended;
}

} // namespace htrb::desk
