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
// The frame's title strip ends at 30, its bottom strip starts at 173. Between them, one statement
// each, top to bottom: the totals, the detail, the question, and its two buttons.
constexpr int kTextLeft = 14;
constexpr int kTotalsTop = 36;
constexpr int kDetailTop = 68;
constexpr int kTextHeight = 30;  // two lines
constexpr int kQuestionTop = 100;
constexpr int kButtonsTop = 126;
constexpr int kTextPixels = 11;

// A text in its label: cut with "…" when longer than the label's lines, and then shown whole as
// the label's hint.
void fitText(QLabel* label, const QString& text) {
    const QFontMetrics metrics(label->font());
    const auto fits = [&](const QString& shown) {
        return metrics
                   .boundingRect(QRect(0, 0, label->width(), 1000),
                                 Qt::AlignCenter | Qt::TextWordWrap, shown)
                   .height() <= label->height();
    };
    QString shown = text;
    for (qsizetype keep = text.size() - 1; keep > 0 && !fits(shown); --keep)
        shown = text.left(keep).trimmed() + QChar(0x2026);
    label->setText(shown);
    label->setToolTip(shown == text ? QString() : text);
    label->setVisible(!text.isEmpty());
}

QLabel* textLabel(QWidget* parent, const char* name, int top) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(kTextLeft, top, kWidth - 2 * kTextLeft, kTextHeight);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(kTextPixels);
    label->setFont(font);
    label->hide();
    return label;
}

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

    // The question right above the buttons that answer it.
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setText(texts.GetLangText(kTextCopyFinishedOpenDir));
    Label1->setGeometry(20, kQuestionTop, kWidth - 40, 22);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->installEventFilter(this);
    FTotals = textLabel(this, "LabelTotals", kTotalsTop);
    FSummary = textLabel(this, "LabelSummary", kDetailTop);

    OpenDir = new TIPTButton(this);
    OpenDir->setObjectName(QStringLiteral("OpenDir"));
    OpenDir->setCaption(texts.GetLangText(kTextOpenDirectory));
    OpenDir->setGeometry(48, kButtonsTop, 96, 29);
    OpenDir->setDefault(true);
    styleCommandButton(OpenDir);
    connect(OpenDir, &TIPTButton::clicked, this, &TFormReport::OpenDirClick);
    CloseButton = new TIPTButton(this);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    CloseButton->setCaption(texts.GetLangText(kTextClose));
    CloseButton->setGeometry(191, kButtonsTop, 92, 29);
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
    // The report keeps its size: a detail longer than its two lines is cut with "…" and shown
    // whole as the label's hint (the log has it too). A folder it names is cut in its middle to
    // one line and never broken across two.
    const QFontMetrics metrics(FSummary->font());
    const auto withFolderIn = [&](int width) {
        QString folder = metrics.elidedText(Directory, Qt::ElideMiddle, width);
        folder.replace(QLatin1Char(' '), QChar(0x00A0));
        folder.replace(QLatin1Char('/'), QStringLiteral("/\u2060"));  // no break after a slash
        return QString(text).replace(Directory, folder);
    };
    const auto fits = [&](const QString& shown) {
        return metrics
                   .boundingRect(QRect(0, 0, FSummary->width(), 1000),
                                 Qt::AlignCenter | Qt::TextWordWrap, shown)
                   .height() <= FSummary->height();
    };
    QString shown = text;
    if (!Directory.isEmpty() && text.contains(Directory)) {
        // As much of the folder as leaves room for the rest of the statement.
        int width = FSummary->width() - 8;
        shown = withFolderIn(width);
        while (!fits(shown) && width > FSummary->width() / 4) {
            width -= FSummary->width() / 10;
            shown = withFolderIn(width);
        }
    }
    fitText(FSummary, shown);
    // The hint is the detail as said, its folder whole.
    if (FSummary->text() != text)
        FSummary->setToolTip(text);
    placeTexts();
}

void TFormReport::setTotals(const QString& text) {
    fitText(FTotals, text);
    placeTexts();
}

void TFormReport::placeTexts() {
    // Alone, the totals stand in the middle of the room above the question.
    const bool alone = FSummary->isHidden();
    FTotals->move(kTextLeft, alone ? (kTotalsTop + kDetailTop) / 2 : kTotalsTop);
    FSummary->move(kTextLeft, FTotals->isHidden() ? (kTotalsTop + kDetailTop) / 2 : kDetailTop);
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
