#pragma once

#include <QDialog>

class QLabel;
class QListWidget;

// The about box: the product, its version with date and legal notice, "Only for use with
// CATraxx", and the "Program Information" list (AboutEntries), which with each appended entry
// makes the window 40 pixels taller. Placed 50 pixels right of and below the main window's
// start-up place; shown modally; Escape closes it.
class TFrmAbout : public QDialog {
    Q_OBJECT

public:
    explicit TFrmAbout(QWidget* parent = nullptr);
    ~TFrmAbout() override;

    QLabel* laProduct;
    QLabel* laVersion;
    QLabel* laOnlyForCATraxx;
    QListWidget* lvProgramInformation;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void fillList();

    bool shown_ = false;
};
