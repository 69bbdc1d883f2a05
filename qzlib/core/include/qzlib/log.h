#pragma once
// Daily log file per program instance (qzlib_Logging). Callable from any thread; each line is
// written to the file (not synced) before the call returns.
#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QObject>
#include <QString>
#include <deque>
#include <memory>

namespace qz {

class ThreadedTimer;

struct TLogItem {
    qint64 msecs;     // since the epoch; turned into local time when written, off the caller's path
    QString category; // padded to 10 characters when written
    QString text;
};

class TQZLogFile : public QObject {
    Q_OBJECT
public:
    TQZLogFile();
    ~TQZLogFile() override;
    void Open();
    void log(const QString& category, const QString& text, const QDateTime& time);
    void log(const QString& category, const QString& text, qint64 msecsSinceEpoch);
    // Once a minute (the timer; tests call it directly): retries lines a failed write kept and lets
    // a repeated text be logged again.
    void Flush();
    QString fileName() const { return fileName_; }
    QString snapshotName() const { return snapshotName_; }
    bool isOpen() const { return open_; }
    int queued() const; // lines not on disk yet (a write failed)

    static QString FormatEntryLine(const QDateTime& time, const QString& category, const QString& text);
    static QString CleanText(const QString& text);
    static QString PadCategory(const QString& category);

private:
    void writeQueue();
    void rotate(const QString& day);
    void writeHousekeeping(const QString& what);
    void buildNames();
    QString baseName() const;

    bool open_ = false;
    bool snapshotFailureShown_ = false, logFailureShown_ = false;
    QString fileName_, snapshotName_, day_;
    QFile file_;
    mutable QMutex lock_;
    std::deque<TLogItem> queue_; // lines a failed write kept, oldest first
    QString lastText_;           // a consecutive repetition of it is not logged again
    std::unique_ptr<ThreadedTimer> timer_;
};

void LogText(const QString& category, const QString& text);
// A secret the process knows (a password read from the configuration): every later log line shows
// it masked. Texts shorter than four characters are not taken, as they would mask ordinary words.
void AddLogSecret(const QString& secret);
// The process's log object, or null when none was created yet.
TQZLogFile* LogFile();
// Writes the queue and closes the log (process end); the next LogText opens it again.
void CloseLog();

} // namespace qz
