#include "export/FrmReport.h"

#include "controls/Artwork.h"
#include "controls/ControlPainter.h"
#include "controls/IPTButton.h"
#include "controls/IPTButtonSmall.h"
#include "controls/WindowMove.h"
#include "shell/LanguageText.h"
#include "shell/TextIds.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QWindow>

namespace lumidrop {

namespace {

constexpr int kWidth = 334;
constexpr int kHeight = 191;

void styleCommandButton(TIPTButton* button) {
    QFont font = button->font();
    font.setBold(true);
    font.setPixelSize(11);
    button->setFont(font);
    button->setFontColor(QColor(245, 255, 91));
}

}  // namespace

TFormReport::TFormReport(const LanguageTable& texts, Actions actions, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      FActions(std::move(actions)),
      FTexts(texts) {
    setObjectName(QStringLiteral("FormReport"));
    setWindowTitle(QApplication::applicationDisplayName());
    setFixedSize(kWidth, kHeight);
    setModal(true);
    keepCornersClear(*this);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(219, 219, 229));
    setPalette(palette);
    setAutoFillBackground(true);

    FFrame = new QLabel(this);
    FFrame->setObjectName(QStringLiteral("SunImage3"));
    FFrame->setPixmap(Artwork::pixmap(QString::fromLatin1(Artwork::ReportFrame)));
    FFrame->setGeometry(0, 0, kWidth, kHeight);
    FFrame->installEventFilter(this);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setText(texts.GetLangText(kTextCopyFinishedOpenDir));
    Label1->setGeometry(20, 64, kWidth - 40, 22);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->installEventFilter(this);
    FSummary = new QLabel(this);
    FSummary->setObjectName(QStringLiteral("LabelSummary"));
    FSummary->setGeometry(14, 86, kWidth - 28, 28);
    FSummary->setAlignment(Qt::AlignCenter);
    FSummary->setWordWrap(true);
    FSummary->setTextFormat(Qt::PlainText);
    FSummary->hide();
    // Between the title strip and the caption.
    FTotals = new QLabel(this);
    FTotals->setObjectName(QStringLiteral("LabelTotals"));
    FTotals->setGeometry(14, 28, kWidth - 28, 30);
    FTotals->setAlignment(Qt::AlignCenter);
    FTotals->setWordWrap(true);
    FTotals->setTextFormat(Qt::PlainText);
    FTotals->hide();

    OpenDir = new TIPTButton(this);
    OpenDir->setObjectName(QStringLiteral("OpenDir"));
    OpenDir->setCaption(texts.GetLangText(kTextOpenDirectory));
    OpenDir->setGeometry(48, 117, 96, 29);
    OpenDir->setDefault(true);
    styleCommandButton(OpenDir);
    connect(OpenDir, &TIPTButton::clicked, this, &TFormReport::OpenDirClick);
    CloseButton = new TIPTButton(this);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    CloseButton->setCaption(texts.GetLangText(kTextClose));
    CloseButton->setGeometry(191, 117, 92, 29);
    CloseButton->setCancel(true);
    styleCommandButton(CloseButton);
    connect(CloseButton, &TIPTButton::clicked, this, &TFormReport::CloseButtonClick);

    const struct {
        TIPTButtonSmall** button;
        const char* name;
        int left;
        const char* icon;
        const char* hint;
    } titleButtons[] = {
        {&IPTButtonSmall1, "IPTButtonSmall1", 257, Artwork::TitleMinimize, "Minimize"},
        {&IPTButtonSmall3, "IPTButtonSmall3", 281, Artwork::TitleHelp, ""},
        {&IPTButtonSmall2, "IPTButtonSmall2", 305, Artwork::TitleClose, "Close"},
    };
    for (const auto& b : titleButtons) {
        auto* button = TIPTButtonSmall::titleButton(this, b.name, b.left, 6, b.icon);
        button->setToolTip(QString::fromLatin1(b.hint));
        *b.button = button;
    }
    IPTButtonSmall3->setToolTip(FActions.helpAddress);
    // Minimising the report minimises the whole application, main window included.
    connect(IPTButtonSmall1, &TIPTButtonSmall::clicked, this, [this] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible())
                window->showMinimized();
    });
    connect(IPTButtonSmall3, &TIPTButtonSmall::clicked, this, [this] {
        if (FActions.openHelp)
            FActions.openHelp();
    });
    connect(IPTButtonSmall2, &TIPTButtonSmall::clicked, this, &TFormReport::CloseButtonClick);
}

void TFormReport::setStopped(bool stopped) {
    Label1->setText(
        FTexts.GetLangText(stopped ? kTextCopyStoppedOpenDir : kTextCopyFinishedOpenDir));
}

void TFormReport::setSummary(const QString& text) {
    // The report keeps its size: a summary longer than its two lines (a long folder, a reason) is
    // cut with "…" and shown whole as the label's hint; the log has it too.
    const QFontMetrics metrics(FSummary->font());
    const auto fits = [&](const QString& shown) {
        return metrics
                   .boundingRect(QRect(0, 0, FSummary->width(), 1000),
                                 Qt::AlignCenter | Qt::TextWordWrap, shown)
                   .height() <= FSummary->height();
    };
    QString shown = text;
    for (qsizetype keep = text.size() - 1; keep > 0 && !fits(shown); --keep)
        shown = text.left(keep).trimmed() + QChar(0x2026);
    FSummary->setText(shown);
    FSummary->setToolTip(shown == text ? QString() : text);
    FSummary->setVisible(!text.isEmpty());
    Label1->move(Label1->x(), text.isEmpty() ? 72 : 60);
}

void TFormReport::setTotals(const QString& text) {
    FTotals->setText(text);
    FTotals->setVisible(!text.isEmpty());
}

void TFormReport::OpenDirClick() {
    try {
        // Whatever the desktop answers (a folder gone meanwhile included), the report closes.
        if (FActions.openFolder && !FActions.openFolder(Directory) && FActions.log)
            FActions.log(QStringLiteral("OpenDirClick:cannot open ") + Directory);
    } catch (const std::exception& e) {
        if (FActions.log)
            FActions.log(QStringLiteral("OpenDirClick:") + QString::fromUtf8(e.what()));
    }
    close();
}

void TFormReport::CloseButtonClick() {
    close();
}

void TFormReport::setVisible(bool visible) {
    // Placed before the window is mapped: a window manager then puts it there at once, rather than
    // where its own placement rule would.
    if (visible && !isVisible()) {
        if (const QWidget* owner = parentWidget()) {
            const QRect main = owner->frameGeometry();
            move(main.left() + (main.width() - width()) / 2,
                 main.top() + (main.height() - height()) / 2);
        }
    }
    QDialog::setVisible(visible);
}

void TFormReport::showEvent(QShowEvent* event) {
    setMask(roundedWindowRegion(size()));
    QDialog::showEvent(event);
}

void TFormReport::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        startWindowMove(*this, *event);
    QDialog::mousePressEvent(event);
}

bool TFormReport::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
        (watched == FFrame || watched == Label1)) {
        startWindowMove(*this, *static_cast<QMouseEvent*>(event));
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace lumidrop
