#pragma once
// The launcher's processes: one strand program per strand and the evaluation program, started
// from the configured program, watched in the background and ended on request.
#include "records/strangdef.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class QProcess;

namespace htrb::desk {

// Section Programm, read once when the launcher window is created.
struct LauncherSettings {
    QString Auswerteprogramm = QStringLiteral("BURNVIEW.EXE");
    QString AuswerteprogrammPfad;
    QString Erfassungsprogramm = QStringLiteral("BURNLINE.exe");
    QString ErfassungsProgrammPfad;
    bool AlleProcesseBeenden = true;
    bool Autostart_Strang = true;

    static LauncherSettings Read();
};

// The program file a configured program name stands for. Names are looked up as the original
// stations did (the launcher's own folder, then the application path, then PATH); a name ending in
// ".exe" that is not found also tries the name without it in lower case ("BURNLINE.exe" runs
// "burnline"). A name that is found nowhere comes back unchanged, so the start fails with the
// system's reason.
QString ResolveProgram(const QString& program, const QString& appPath);

// A configured command line split into the program and its arguments, never through a shell:
// quotes group words; an unquoted program path with blanks is found as the stations' system
// found it (the shortest leading run of words that names a program).
struct ProgramCommand {
    QString program;
    QStringList args;
    bool operator==(const ProgramCommand&) const = default;
};
ProgramCommand SplitProgramCommand(const QString& commandLine, const QString& appPath);

// One program the launcher started: no shell, standard handles shared with the launcher, the end
// reported on the user-interface thread.
class TProcessHandle : public QObject {
    Q_OBJECT
public:
    explicit TProcessHandle(QObject* parent = nullptr);
    ~TProcessHandle() override;

    // False with the system's reason in errorText() when the program could not be started.
    bool start(const QString& program, const QStringList& args, const QString& workDir);
    bool running() const;
    qint64 pid() const;
    QString errorText() const { return error_; }
    // Ends the program at once; the end is reported through ended().
    void terminate();
    // Lets the program outlive the launcher: it is no longer watched nor ended with this handle.
    void abandon();

signals:
    void ended(int exitCode);

private:
    QProcess* process_ = nullptr;
    QString error_;
};

enum class Slot { Strang1, Strang2, Strang3, Auswertung };

class TLauncher : public QObject {
    Q_OBJECT
public:
    // `strands` is the process-wide strand table; the launcher keeps its Started flags.
    TLauncher(LauncherSettings settings, std::array<TStrangdef, kMaxStrands>& strands, int anzahlStraenge,
              QString appPath, QObject* parent = nullptr);
    ~TLauncher() override;

    const LauncherSettings& settings() const { return settings_; }
    // What a start of the strand (1 … 3) or the evaluation program runs, and where.
    QString strandProgram() const;
    QStringList strandArguments(int strand) const;
    QString strandWorkDir() const;
    QString evaluationProgram() const;
    QStringList evaluationArguments() const;
    QString evaluationWorkDir() const;

    bool strandStarted(int strand) const;
    bool evaluationStarted() const { return evaluationStarted_; }
    bool anyStarted() const;
    TProcessHandle& handle(Slot slot) { return *handles_[int(slot)]; }

    // Buttons: end the program when it is started, else start it. Failures change nothing.
    void toggleStrand(int strand);
    void toggleEvaluation();

    // First activation: when Autostart_Strang is set, the active strands are started in order,
    // each `delayMs` after the previous one, without blocking. Later activations do nothing.
    void activate(int delayMs = 1000);
    bool autostartRunning() const { return autostart_.isActive(); }

    // Closing: when anything is started and `AlleProcesseBeenden` is set or `askEnd` agrees, ends
    // the evaluation program and then strands 1 … 3 in this order and returns the slots ended;
    // otherwise every started program is left running.
    std::vector<Slot> close(const std::function<bool()>& askEnd);

signals:
    void stateChanged(); // a started flag changed
    void autostartFinished();

private:
    bool startStrand(int strand);
    bool startEvaluation();
    void autostartFrom(int strand);
    void onEnded(Slot slot);
    bool& startedFlag(Slot slot);

    LauncherSettings settings_;
    std::array<TStrangdef, kMaxStrands>& strands_;
    int anzahlStraenge_;
    QString appPath_;
    std::array<std::unique_ptr<TProcessHandle>, 4> handles_;
    bool evaluationStarted_ = false;
    bool firstActivation_ = true;
    QTimer autostart_;
    int autostartNext_ = 0;
};

} // namespace htrb::desk
