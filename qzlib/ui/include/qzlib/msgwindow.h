#pragma once
// The message window TFoMsg: errors, notices and system notices without stopping the program.
#include <qzlib/msg.h>
#include <qzlib/timer.h>

#include <QLabel>
#include <QWidget>

namespace qz {

enum class MsgKind { Error, Notice, SystemNotice };

class TFoMsg : public QWidget {
    Q_OBJECT
public:
    static TFoMsg* instance(); // created on first use
    static TFoMsg* existing(); // null when no message was shown yet

    void showMessage(MsgKind kind, const QString& text, int position, bool keepOrStayOnTop);
    void hideMessage();
    void applyPosition(int kind);

    QString text() const { return MsgLabel->text(); }
    QString caption() const { return captionLabel->text(); }
    QString pendingSystemNotice() const { return pendingSysInfo_; }
    bool hideTimerRunning() const { return Timer1.enabled(); }

    // Settings read once when the module starts.
    struct Settings {
        int Fehlermeldezeit = 2000;
        int FehlerAnzeige_X = 0, FehlerAnzeige_Y = 0, FehlerAnzeige_X1 = 0, FehlerAnzeige_X2 = 0;
    };
    static Settings& settings();
    static void ReadSettings();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    TFoMsg();
    void hideTimerTick();
    void setHeader(const QColor& from, const QColor& to, const QString& caption);

    QWidget* Cappanel;
    QLabel* captionLabel;
    QLabel* Bild;
    QLabel* MsgLabel;
    ThreadedTimer Timer1;
    QString pendingSysInfo_;
};

// Routes qz::ShowError & co. to the message window.
void InstallMessageWindow();

} // namespace qz
