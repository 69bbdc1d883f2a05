#include "qzlib/log.h"

#include "qzlib/cp1252.h"
#include "qzlib/fil.h"
#include "qzlib/ini.h"
#include "qzlib/init.h"
#include "qzlib/msg.h"
#include "qzlib/str.h"
#include "qzlib/timer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <atomic>

namespace qz {
namespace {
constexpr int kRetryIntervalMs = 60000;
QMutex g_createLock;
std::unique_ptr<TQZLogFile> g_log;
std::atomic<TQZLogFile*> g_logFast{nullptr}; // read without the lock on every call

QMutex g_secretLock;
QStringList g_secrets;

QString masked(const QString& text) {
    QMutexLocker lock(&g_secretLock);
    QString out = text;
    for (const QString& s : g_secrets)
        out.replace(s, QString::fromLatin1(kMaskedSecret));
    return out;
}

QString dayOf(const QDateTime& t) {
    return t.toString(QStringLiteral("yyMMdd"));
}

// A file the log cannot write is shown once; the program goes on without it.
void reportOnce(bool& shown, const QString& fileName, const QString& reason) {
    if (shown) return;
    shown = true;
    PostError(
        QStringLiteral("Datei nicht schreibbar: %1<br>%2").arg(QDir::toNativeSeparators(fileName), reason));
}

bool onMainThread() {
    auto* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}
} // namespace

TQZLogFile::TQZLogFile() : timer_(std::make_unique<ThreadedTimer>()) {
    timer_->setInterval(kRetryIntervalMs);
    timer_->setHandler([this] { Flush(); });
    if (auto* app = QCoreApplication::instance()) {
        // Writing happens on the main thread only, whoever logged first.
        moveToThread(app->thread());
        timer_->moveToThread(app->thread());
    }
}

TQZLogFile::~TQZLogFile() {
    open_ = false;
    try {
        QMutexLocker lock(&lock_);
        writeQueue();
        if (file_.isOpen()) {
            writeHousekeeping(QStringLiteral("Closed Logfile "));
            file_.close();
        }
    } catch (...) {
    }
}

QString TQZLogFile::baseName() const {
    QString name = program().AppIdent;
    if (!program().args.isEmpty()) name += u'_' + program().args.first().trimmed();
    return name.left(255);
}

void TQZLogFile::buildNames() {
    QString dir = paths().CommonAppPath;
    if (dir.isEmpty()) dir = QDir::tempPath();
    fileName_ = JoinPath(dir, baseName() + u'_' + day_ + QStringLiteral(".Log"));
    snapshotName_ = JoinPath(dir, baseName() + QStringLiteral("_Kalmeron_") + day_ + QStringLiteral(".ini"));
}

void TQZLogFile::Open() {
    if (ShuttingDown()) return;
    if (day_.isEmpty()) day_ = dayOf(QDateTime::currentDateTime());
    buildNames();
    QDir().mkpath(QFileInfo(fileName_).absolutePath());
    const bool created = !QFileInfo::exists(fileName_);
    if (!QFileInfo::exists(snapshotName_) && onMainThread()) {
        // Only reads the configuration: nothing here may write it, show a box or run an event
        // loop, since the caller holds the log's lock.
        const FileWriteResult written = WriteFileAtomic(snapshotName_, toCp1252(IniTextMasked()));
        if (!written.ok) reportOnce(snapshotFailureShown_, snapshotName_, written.error);
    }
    file_.setFileName(fileName_);
    // Unbuffered: every line is handed to the system at once, none waits in the process.
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        reportOnce(logFailureShown_, fileName_, file_.errorString());
        return;
    }
    if (created) writeHousekeeping(QStringLiteral("Create Logfile "));
    writeHousekeeping(QStringLiteral("Open Logfile "));
    open_ = true;
    if (onMainThread())
        timer_->setEnabled(true);
    else
        QMetaObject::invokeMethod(
            this, [this] { timer_->setEnabled(true); }, Qt::QueuedConnection);
}

void TQZLogFile::writeHousekeeping(const QString& what) {
    const QString line = TimeOfDayText(QDateTime::currentDateTime()) + QStringLiteral(";LOG       ;") + what +
                         QDir::toNativeSeparators(fileName_) + QStringLiteral(";\r\n");
    file_.write(toCp1252(line));
    file_.flush();
}

QString TQZLogFile::PadCategory(const QString& category) {
    return PadRight(category, 10);
}

QString TQZLogFile::CleanText(const QString& text) {
    static const QString kKept = QStringLiteral("µÄÖÜßäöü");
    QString out = text;
    for (QChar& c : out) {
        const int code = cp1252Code(c);
        if (code < 32 || (code > 128 && !kKept.contains(c))) c = u' ';
    }
    return out;
}

QString TQZLogFile::FormatEntryLine(const QDateTime& time, const QString& category, const QString& text) {
    return CleanText(TimeOfDayText(time) + u';' + category + u';' + text);
}

void TQZLogFile::log(const QString& category, const QString& text, const QDateTime& time) {
    log(category, text, time.toMSecsSinceEpoch());
}

// Each line is written to the file before the caller goes on (a write, no fsync): what the program
// did up to a kill is in the log. Callers on several threads take turns at the file.
void TQZLogFile::log(const QString& category, const QString& text, qint64 msecsSinceEpoch) {
    if (!open_) return;
    TLogItem item{msecsSinceEpoch, category, text.trimmed()};
    QMutexLocker lock(&lock_);
    if (item.text == lastText_) return;
    lastText_ = item.text;
    queue_.push_back(std::move(item));
    writeQueue();
}

int TQZLogFile::queued() const {
    QMutexLocker lock(&lock_);
    return int(queue_.size());
}

// Once a minute: lines a failed write kept are tried again, and a text repeated since the last
// minute is logged again, so a steady repetition still shows when it went on.
void TQZLogFile::Flush() {
    QMutexLocker lock(&lock_);
    writeQueue();
    lastText_.clear();
}

void TQZLogFile::rotate(const QString& day) {
    if (file_.isOpen()) {
        writeHousekeeping(QStringLiteral("Closed Logfile "));
        file_.close();
    }
    day_ = day;
    const bool wasOpen = open_;
    Open();
    open_ = wasOpen && open_;
}

// Under lock_. Nothing is lost on a write error: the line stays in front of newer ones.
void TQZLogFile::writeQueue() {
    while (!queue_.empty()) {
        const TLogItem& item = queue_.front();
        const QDateTime time = QDateTime::fromMSecsSinceEpoch(item.msecs);
        const QString day = dayOf(time);
        if (day != day_ || !file_.isOpen()) rotate(day);
        const QByteArray line =
            toCp1252(FormatEntryLine(time, PadCategory(item.category), item.text) + "\r\n");
        if (!file_.isOpen() || file_.write(line) != line.size()) break;
        queue_.pop_front();
    }
}

void LogText(const QString& category, const QString& text) {
    if (!program().COM_Logging) return;
    TQZLogFile* log = g_logFast.load(std::memory_order_acquire);
    if (!log) {
        QMutexLocker lock(&g_createLock);
        if (!g_log) {
            g_log = std::make_unique<TQZLogFile>();
            g_log->Open();
            // The last lines go out when the application object ends, while everything they name
            // (program identity, paths) still exists; static destruction would be too late.
            static bool routineAdded = false;
            if (QCoreApplication::instance() && !routineAdded) {
                qAddPostRoutine(CloseLog);
                routineAdded = true;
            }
            g_logFast.store(g_log.get(), std::memory_order_release);
        }
        log = g_log.get();
    }
    log->log(category, masked(text), QDateTime::currentMSecsSinceEpoch());
}

void AddLogSecret(const QString& secret) {
    if (secret.size() < 4) return;
    QMutexLocker lock(&g_secretLock);
    if (!g_secrets.contains(secret)) g_secrets << secret;
}

TQZLogFile* LogFile() {
    QMutexLocker lock(&g_createLock);
    return g_log.get();
}

void CloseLog() {
    QMutexLocker lock(&g_createLock);
    g_logFast.store(nullptr, std::memory_order_release);
    g_log.reset();
}

} // namespace qz
