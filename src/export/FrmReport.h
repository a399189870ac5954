#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;

namespace lumidrop {

class LanguageTable;
class TIPTButton;
class TIPTButtonSmall;

// The small window that ends a copy: its totals, what more there is to say, and the question
// whether to open the folder right above its buttons, each in its own place within the frame.
class TFormReport : public QDialog {
    Q_OBJECT
public:
    // What the window asks of its owner: opening a folder (false when it could not), the help
    // page, and the log for a failure of either.
    struct Actions {
        std::function<bool(const QString& folder)> openFolder;
        std::function<void()> openHelp;
        QString helpAddress;  // the help button's hint: the address of the help page
        std::function<void(const QString& entry)> log;
    };

    TFormReport(const LanguageTable& texts, Actions actions, QWidget* parent = nullptr);

    // The folder "Open Directory" opens; set before the summary that may name it.
    QString Directory;
    // What is more to say (why a job ended early, how many could not be copied), under the
    // totals; empty for nothing.
    void setSummary(const QString& text);
    // The job's totals (photos, bytes, time, failures, iCloud-only), at the top.
    void setTotals(const QString& text);
    // A job stopped before its end is never reported as finished: the caption says it stopped.
    void setStopped(bool stopped);

    void setVisible(bool visible) override;

public Q_SLOTS:
    void OpenDirClick();
    void CloseButtonClick();

protected:
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeTexts();

    Actions FActions;
    const LanguageTable& FTexts;
    QLabel* FFrame = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* FSummary = nullptr;
    QLabel* FTotals = nullptr;
    TIPTButton* OpenDir = nullptr;
    TIPTButton* CloseButton = nullptr;
    TIPTButtonSmall* IPTButtonSmall1 = nullptr;
    TIPTButtonSmall* IPTButtonSmall3 = nullptr;
    TIPTButtonSmall* IPTButtonSmall2 = nullptr;
};

}  // namespace lumidrop
