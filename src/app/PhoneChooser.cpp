/*
 * Lists the phones that are plugged in, in a window-modal dialog, and reports the serial of the
 * one picked. PhoneChooserPresenter connects to ConnectionStatus. chooserWanted creates the dialog
 * once, fills it and opens it without blocking. chooserUpdated refills it only while it is
 * visible, and chooserOver rejects it. Accepting emits chosen with the current item's serial,
 * which is passed to ConnectionStatus::choose. phoneLabel builds each line, adding the serial's
 * last six characters when display names clash.
 */
#include "app/PhoneChooser.h"

#include "session/ConnectionStatus.h"
#include "shell/LanguageText.h"
#include "shell/TextIds.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumidrop {

QString phoneLabel(const protocol::StateReport& phone, const QList<protocol::StateReport>& all,
                   const QString& unnamed) {
    const QString name = phone.name.isEmpty() ? unnamed : phone.name;
    int same = 0;
    // Compares display names, so phones with no name all count as the same unnamed name. The phone
    // itself is in all, so a count of 2 or more means another phone shares its name.
    for (const protocol::StateReport& other : all)
        same += (other.name.isEmpty() ? unnamed : other.name) == name;
    if (same < 2)
        return name;
    // Two phones named "iPhone" become "iPhone (ABC123)" and "iPhone (XYZ789)", using the last six
    // characters of each serial. A serial shorter than six characters is shown whole.
    return name + QStringLiteral(" (") + phone.serial.right(6) + QLatin1Char(')');
}

TPhoneChooser::TPhoneChooser(const LanguageTable& texts, QWidget* parent) : QDialog(parent) {
    // Its texts are read when it is made, after the window has loaded them.
    setObjectName(QStringLiteral("PhoneChooser"));
    setWindowTitle(texts.GetLangText(kTextChooserTitle));
    // Window-modal: blocks only the parent window, not the whole application.
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);
    text_ = new QLabel(texts.GetLangText(kTextChooserText), this);
    text_->setWordWrap(true);
    text_->setTextFormat(Qt::PlainText);
    layout->addWidget(text_);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("PhoneList"));
    // Room for a few phones; more scroll.
    list_->setMaximumHeight(list_->fontMetrics().height() * 6);
    layout->addWidget(list_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(texts.GetLangText(kTextUseThisPhone));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(list_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    // Emits only when an item is current, so accepting an empty list reports nothing. A reject
    // never emits chosen.
    connect(this, &QDialog::accepted, this, [this] {
        if (const QListWidgetItem* item = list_->currentItem())
            Q_EMIT chosen(item->data(Qt::UserRole).toString());
    });
    unnamed_ = texts.GetLangText(kTextYourPhone);
    // A height of 0 leaves the height to the layout's minimum; the width is set to 340.
    resize(340, 0);
}

void TPhoneChooser::setPhones(const QList<protocol::StateReport>& phones, const QString& served) {
    // A phone the user has selected stays selected while the list is brought up to date.
    const QListWidgetItem* current = list_->currentItem();
    // The serial is copied before clear() deletes the items, because the current item pointer is
    // not valid afterwards.
    const QString selected = current ? current->data(Qt::UserRole).toString() : served;
    list_->clear();
    for (const protocol::StateReport& phone : phones) {
        auto* item = new QListWidgetItem(phoneLabel(phone, phones, unnamed_), list_);
        item->setData(Qt::UserRole, phone.serial);
        item->setToolTip(phone.serial);
        if (phone.serial == selected)
            list_->setCurrentItem(item);
    }
    // When neither the user's choice nor the served phone is in the new list, the first phone is
    // preselected.
    if (!list_->currentItem() && list_->count() > 0)
        list_->setCurrentRow(0);
}

QStringList TPhoneChooser::labels() const {
    QStringList all;
    for (int i = 0; i < list_->count(); ++i) all << list_->item(i)->text();
    return all;
}

PhoneChooserPresenter::PhoneChooserPresenter(ConnectionStatus& status, const LanguageTable& texts,
                                             QWidget* window)
    : QObject(window), status_(status), texts_(texts), window_(window) {
    connect(&status, &ConnectionStatus::chooserWanted, this, &PhoneChooserPresenter::show);
    connect(&status, &ConnectionStatus::chooserUpdated, this,
            [this](const QList<protocol::StateReport>& phones, const QString& served) {
                // Updates arriving while the chooser is closed are dropped. The next chooserWanted
                // brings its own list.
                if (chooser_ && chooser_->isVisible())
                    chooser_->setPhones(phones, served);
            });
    connect(&status, &ConnectionStatus::chooserOver, this, [this] {
        if (chooser_)
            chooser_->reject();
    });
}

void PhoneChooserPresenter::show(const QList<protocol::StateReport>& phones,
                                 const QString& served) {
    // Created once, on first request. The QPointer becomes null if the dialog is destroyed, and a
    // new one is then made here.
    if (!chooser_) {
        chooser_ = new TPhoneChooser(texts_, window_);
        connect(chooser_, &TPhoneChooser::chosen, &status_, &ConnectionStatus::choose);
    }
    chooser_->setPhones(phones, served);
    chooser_->open();
}

}  // namespace lumidrop
