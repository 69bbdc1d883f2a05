#pragma once
// The library's modal notice and question box TFoEingabe.
#include <qzlib/dialogs.h>

#include <QDialog>
#include <QLabel>
#include <QPushButton>

namespace qz {

class TFoEingabe : public QDialog {
    Q_OBJECT
public:
    TFoEingabe(DialogKind kind, const QString& caption, const QString& text);
    ~TFoEingabe() override;

    // The dialog open right now, or null; the message window keeps it in front.
    static TFoEingabe* current();

    QLabel* Label1;
    QLabel* Warnschild;
    QPushButton* OKBtn;
    QPushButton* ESCBtn;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void layoutOnFirstActivation();
    bool firstActivation_ = true;
};

// Shows the dialog for one request modally (the window-system dialog handler).
DialogResult ShowEingabe(const DialogRequest& request);

} // namespace qz
