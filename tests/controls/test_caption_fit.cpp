// Captions longer than their control (a translation, a long name): drawn cut with an ellipsis in
// the room the control has, shown whole as the control's hint, and the hint goes again once the
// caption fits. A hint the control's owner set is never touched.
#include "ControlsTestSupport.h"
#include "controls/Button2.h"
#include "controls/CaptionFit.h"
#include "controls/SunPanel.h"
#include "controls/XP_Button_Small.h"
#include "controls/XP_GroupBox.h"
#include "controls/XP_RadioBox.h"

#include <QFontMetrics>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <type_traits>

using namespace lumidrop;

namespace {

const QString kLong =
    QStringLiteral("Eine Beschriftung, die für dieses Steuerelement viel zu lang ist");

struct ControlCase {
    const char* name;
    std::function<std::unique_ptr<QWidget>()> make;
    std::function<void(QWidget&, const QString&)> setCaption;
};

template <typename T>
ControlCase captioned(const char* name, QSize size) {
    return {name,
            [size] {
                auto control = std::make_unique<T>();
                if constexpr (std::is_same_v<T, TSunPanel>)
                    control->setFitsCaption(true);
                control->resize(size);
                control->show();
                return std::unique_ptr<QWidget>(std::move(control));
            },
            [size](QWidget& control, const QString& caption) {
                static_cast<T&>(control).setCaption(caption);
                control.resize(size);  // a Button2 widens to its caption; the owner sets the width
            }};
}

TEST(CaptionFit, ACaptionTooLongIsCutAndShownWholeAsTheHint) {
    test::controlsApp();
    const ControlCase cases[] = {
        captioned<TXP_ButtonSmall>("button", QSize(86, 20)),
        captioned<TXP_GroupBox>("group box", QSize(185, 100)),
        captioned<TXP_RadioBox>("radio box", QSize(121, 17)),
        captioned<TButton2>("notice button", QSize(75, 24)),
        captioned<TSunPanel>("panel", QSize(345, 24)),
    };
    for (const ControlCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto control = c.make();
        c.setCaption(*control, kLong);
        EXPECT_EQ(control->toolTip(), kLong);
        c.setCaption(*control, QStringLiteral("Kurz"));
        EXPECT_TRUE(control->toolTip().isEmpty());
        // Made narrower than its caption by its owner: cut then.
        control->setToolTip(QString());
        c.setCaption(*control, QStringLiteral("Kurz"));
        control->resize(8, control->height());
        EXPECT_EQ(control->toolTip(), QStringLiteral("Kurz"));
    }
}

TEST(CaptionFit, TheOwnersHintStays) {
    test::controlsApp();
    TXP_ButtonSmall button;
    button.resize(86, 20);
    button.setToolTip(QStringLiteral("Why it is off"));
    button.setCaption(kLong);
    EXPECT_EQ(button.toolTip(), QStringLiteral("Why it is off"));
    button.setCaption(QStringLiteral("Kurz"));
    EXPECT_EQ(button.toolTip(), QStringLiteral("Why it is off"));
}

TEST(CaptionFit, TheCutTextFitsTheRoomAndEndsInAnEllipsis) {
    test::controlsApp();
    const QFont font = QApplication::font();
    const QFontMetrics metrics(font);
    for (int room : {40, 100, 200}) {
        SCOPED_TRACE(room);
        const QString cut = fittedCaption(font, kLong, room);
        EXPECT_LE(metrics.horizontalAdvance(cut), room);
        EXPECT_TRUE(cut.endsWith(QChar(0x2026)));
    }
    // What fits stays as it is, its accelerator mark with it.
    EXPECT_EQ(fittedCaption(font, QStringLiteral("&Kopieren"), 200), QStringLiteral("&Kopieren"));
    // A panel's "&" is a character, measured and kept as one.
    EXPECT_EQ(fittedCaption(font, QStringLiteral("Tom & Jerry"), 200, false),
              QStringLiteral("Tom & Jerry"));
    const QString status = fittedCaption(font, QStringLiteral("Tom & Jerry ") + kLong, 150, false);
    EXPECT_TRUE(status.startsWith(QStringLiteral("Tom & Jerry")));

    TSunPanel panel;
    panel.resize(345, 24);
    panel.setFitsCaption(true);
    // The status line's text cut to its 46 characters: the hint shows it whole.
    const QString album = QStringLiteral("12 Fotos im Album Sommerferien an der Nordsee 2024");
    panel.setCaption(statusLineText(album), album);
    EXPECT_EQ(panel.Caption(), album.left(46) + QStringLiteral("..."));
    EXPECT_EQ(panel.toolTip(), album);
    panel.setMax(10);  // laid out again, the bar beside it: still whole as the hint
    EXPECT_EQ(panel.toolTip(), album);
    panel.ClearProgress();
    panel.setCaption(QStringLiteral("Kurz"));
    EXPECT_TRUE(panel.toolTip().isEmpty());
    panel.setCaption(kLong + kLong);
    EXPECT_TRUE(panel.drawnCaption().endsWith(QChar(0x2026)));
    EXPECT_EQ(panel.Caption(), kLong + kLong);
    EXPECT_LE(QFontMetrics(panel.font()).horizontalAdvance(panel.drawnCaption()), 345 - 6);
}

}  // namespace
