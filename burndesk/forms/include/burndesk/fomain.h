#pragma once
// TFoMain: the launcher bar across the top of the screen.
#include "backup/schedule.h"
#include "burndesk/launcher.h"
#include "fb/db.h"

#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <memory>

namespace htrb::desk {

class TFoMain : public QWidget {
    Q_OBJECT
public:
    // Reads the launcher settings and names the strand buttons from `strands`.
    TFoMain(std::array<TStrangdef, kMaxStrands>& strands, int anzahlStraenge, QWidget* parent = nullptr);
    ~TFoMain() override;

    TLauncher& launcher() { return *launcher_; }
    // " &Vorgaben Messreihe": reloads the orders and shows the editor modally.
    std::function<void()> onVorgaben;
    // Closing: closes the datasets of the database connection.
    std::function<void()> onCloseDatasets;
    int autostartDelayMs = 1000;
    // The database the daily backup saves ([BACKUP]); unset: the bar only shows the backups' age.
    std::function<fb::ConnectParams()> backupDatabase;

    QToolButton *Tb1, *TB2, *TB3, *TBVorgaben, *TBAuswertung, *ToolButton1;
    QLabel* LBSicherung; // age of the last good backup, red when too old or failed

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QToolButton* addButton(const QString& name, const QString& caption, const QIcon& icon);
    void placeAtTop();
    void watchBackups();
    void startBackup();

    std::unique_ptr<TLauncher> launcher_;
    bool closing_ = false;
    std::unique_ptr<backup::BackupWatch> backupWatch_;
    QTimer backupTimer_;
};

} // namespace htrb::desk
