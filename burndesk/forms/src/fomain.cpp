/*
 * A launcher bar across the top of the screen, with buttons for the strands, the order editor, the
 * evaluation and the end. The button work is left to TLauncher or to the callbacks the owner sets.
 * A one-minute timer asks the backup watch for the age of the last backup. When the watch calls
 * for one, the backup runs in an htrbdb process, and its end is reported back to the watch.
 * Closing marks the bar as closing, shuts down the launcher and datasets, and quits the
 * application.
 */
#include "burndesk/fomain.h"

#include <qzlib/dialogs.h>
#include <qzlib/ini.h>
#include <qzlib/init.h>

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QProcess>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <qzlib/process.h>

namespace htrb::desk {

TFoMain::TFoMain(std::array<TStrangdef, kMaxStrands>& strands, int anzahlStraenge, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName("FoMain");
    // The configuration stays open until the launcher and backup settings have been read, and is
    // closed at the end of the constructor.
    qz::IniOpen();
    setWindowTitle(qz::program().Produkinfo);
    launcher_ =
        std::make_unique<TLauncher>(LauncherSettings::Read(), strands, anzahlStraenge, qz::paths().AppPath);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(2);
    QStyle* st = style();
    const QIcon strandIcon = st->standardIcon(QStyle::SP_ComputerIcon);
    Tb1 = addButton("Tb1", " Strang &1", strandIcon);
    TB2 = addButton("TB2", " Strang &2", strandIcon);
    TB3 = addButton("TB3", " Strang &3", strandIcon);
    TBVorgaben =
        addButton("TBVorgaben", " &Vorgaben Messreihe", st->standardIcon(QStyle::SP_FileDialogDetailedView));
    TBAuswertung =
        addButton("TBAuswertung", "  &Auswertung", st->standardIcon(QStyle::SP_FileDialogContentsView));
    ToolButton1 = addButton("ToolButton1", " &Ende", st->standardIcon(QStyle::SP_DialogCloseButton));
    // Beside the buttons, not at the far end: the bar is wider than many screens.
    LBSicherung = new QLabel(this);
    LBSicherung->setObjectName("LBSicherung");
    row->addSpacing(24);
    row->addWidget(LBSicherung);
    row->addStretch(1);
    backup::Settings backupSettings;
    // These defaults apply when the [BACKUP] keys are missing.
    backupSettings.folder = qz::IniReadString("BACKUP", "Ordner", "/var/lib/htrb/backup");
    backupSettings.keepDays = qz::IniReadInteger("BACKUP", "Behalten_Tage", 14);
    backupSettings.time = backup::ParseTime(qz::IniReadString("BACKUP", "Uhrzeit", "02:00"));
    backupWatch_ =
        std::make_unique<backup::BackupWatch>(backupSettings, !backup::InstalledTimerUnit().isEmpty());
    backupTimer_.setInterval(60 * 1000);
    connect(&backupTimer_, &QTimer::timeout, this, &TFoMain::watchBackups);

    QToolButton* strandButtons[] = {Tb1, TB2, TB3};
    // A strand without a name is hidden and an inactive one is disabled. Button i toggles strand i
    // + 1, since strands are counted from 1.
    for (int i = 0; i < kMaxStrands; ++i) {
        const TStrangdef& s = strands[i];
        if (!s.Name.isEmpty()) strandButtons[i]->setText(s.Name);
        strandButtons[i]->setEnabled(s.Active);
        strandButtons[i]->setVisible(!s.Name.isEmpty());
        connect(strandButtons[i], &QToolButton::clicked, this, [this, i] { launcher_->toggleStrand(i + 1); });
    }
    connect(TBAuswertung, &QToolButton::clicked, this, [this] { launcher_->toggleEvaluation(); });
    connect(TBVorgaben, &QToolButton::clicked, this, [this] {
        if (onVorgaben) onVorgaben();
    });
    connect(ToolButton1, &QToolButton::clicked, this, &QWidget::close);
    qz::IniClose();

    setMinimumSize(1920, 50);
    // Installed on the application so that key presses on any child control pass through
    // eventFilter.
    qApp->installEventFilter(this); // the End key closes the bar from any of its controls
}

TFoMain::~TFoMain() {
    // Removed so the application no longer calls into the destroyed bar.
    qApp->removeEventFilter(this);
}

QToolButton* TFoMain::addButton(const QString& name, const QString& caption, const QIcon& icon) {
    auto* b = new QToolButton(this);
    b->setObjectName(name);
    b->setText(caption);
    b->setIcon(icon);
    b->setIconSize(QSize(32, 32));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setAutoRaise(true);
    layout()->addWidget(b);
    return b;
}

void TFoMain::placeAtTop() {
    // Falls back to the primary screen, and to 1920 pixels when there is no screen at all.
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const int width = std::max(1920, screen ? screen->geometry().width() : 1920);
    setGeometry(0, 0, width, std::max(50, sizeHint().height()));
    move(0, 0);
}

void TFoMain::watchBackups() {
    // The step carries the label text, the alarm state, any failure text and whether to start a
    // backup now.
    const backup::BackupWatch::Step step = backupWatch_->tick(QDateTime::currentDateTime());
    LBSicherung->setText(step.view.text);
    LBSicherung->setStyleSheet(step.view.alarm ? "color: red; font-weight: bold" : "");
    // The tooltip shows the failure when there is one, otherwise the backup folder.
    LBSicherung->setToolTip(step.failure.isEmpty() ? backupWatch_->settings().folder : step.failure);
    if (step.startBackup) startBackup();
}

// htrbdb makes the backup in a process of its own; the password goes through its environment. The
// process has no parent: closing the bar leaves a running backup to finish.
void TFoMain::startBackup() {
    // With no database to save, the run is reported finished at once.
    if (!backupDatabase) {
        backupWatch_->finished();
        return;
    }
    const fb::ConnectParams db = backupDatabase();
    auto* p = new QProcess;
    qz::InheritOnlyStandardChannels(*p);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The credentials go through the environment rather than the command line.
    env.insert("ISC_USER", db.user);
    env.insert("ISC_PASSWORD", db.password);
    p->setProcessEnvironment(env);
    // Reports the end to the watch and refreshes the label right away, unless the bar is closing.
    connect(p, &QProcess::finished, this, [this, p] {
        backupWatch_->finished();
        p->deleteLater();
        if (!closing_) watchBackups();
    });
    // Only a failed start is handled here, since Qt emits no finished signal in that case; other
    // errors are followed by finished.
    connect(p, &QProcess::errorOccurred, this, [this, p](QProcess::ProcessError e) {
        if (e != QProcess::FailedToStart) return;
        backupWatch_->finished();
        p->deleteLater();
    });
    p->start(ResolveProgram("htrbdb", qz::paths().AppPath), backupWatch_->backupArguments(db.database));
}

void TFoMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The bar is placed again and its backup label refreshed on every show.
    placeAtTop();
    watchBackups();
    backupTimer_.start();
    // Deferred until the show event returns so the bar appears before the launcher starts. It is
    // skipped if closing has begun in the meantime.
    QTimer::singleShot(0, this, [this] {
        if (!closing_) launcher_->activate(autostartDelayMs);
    });
}

bool TFoMain::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_End) {
        auto* w = qobject_cast<QWidget*>(watched);
        // Only keys on this bar's own windows count. Key presses in other windows pass on.
        if (w && w->window() == this) {
            close();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFoMain::closeEvent(QCloseEvent* event) {
    // Set first so the process and timer callbacks that still arrive skip their work.
    closing_ = true;
    qz::SetShuttingDown(true);
    // The launcher gets a callback that asks the operator whether to end all capture and
    // evaluation programs.
    launcher_->close([] { return qz::AskYesNo("Alle Erfassungs/Auswerteprogramme beenden ?"); });
    if (onCloseDatasets) onCloseDatasets();
    TBVorgaben->setEnabled(false);
    event->accept();
    QCoreApplication::quit();
}

} // namespace htrb::desk
