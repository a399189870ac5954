#pragma once

#include <QString>
#include <QStringList>

namespace lumidrop {

// What the main window does with the update server's reply. The reply is untrusted: texts are
// cut to what the controls can show, and an address is kept only when it is an absolute http or
// https address (anything else is dropped and named in problems, for the log).
struct UpdateReplyDecision {
    // The notice panel's kind for an update offer, and the offer's fixed button texts.
    static constexpr qint32 kPanelInfoType = 1;
    static constexpr const char* kOkText = "Ok";
    static constexpr int kOkWidth = 75;
    static constexpr const char* kCancelText = "Remind Me Later";
    static constexpr int kCancelWidth = 118;
    static constexpr const char* kRequiredMessage =
        "You Must Download New Version, Click Ok to Start.";

    // Longest texts taken from a reply; longer ones are cut and end in "...".
    static constexpr qsizetype kMaxCaption = 80;
    static constexpr qsizetype kMaxNotice = 300;
    // Longest address taken from a reply; a longer one is dropped, never cut.
    static constexpr qsizetype kMaxAddress = 2048;

    // False for a reply of five lines or fewer: nothing at all changes.
    bool actedOn = false;
    // The link label: caption (line 2) and the address a click opens (line 3; empty: none).
    QString linkCaption;
    QString linkAddress;
    // Put up the offer (line 0 "1", the panel hidden, and a usable download address): panel type
    // kPanelInfoType, kOkText/kOkWidth, kCancelText/kCancelWidth, notice text and its address.
    bool showOffer = false;
    QString offerText;     // line 4
    QString offerAddress;  // line 5, opened by "Ok" or a click on the notice
    // Line 1 "1": after the above, kRequiredMessage, the manual check, then close the window.
    bool updateRequired = false;
    // What was refused, each ready for the log ("UpdateReply:" ...).
    QStringList problems;
};

// The reply's lines, split at CR LF, LF or CR; a line break at the very end starts no new line.
QStringList SplitReplyLines(const QString& text);

// The decision for one reply; panelInfoVisible tells whether the notice panel shows already.
UpdateReplyDecision DecideUpdateReply(const QString& text, bool panelInfoVisible);

// What the main window does for a reply, one step each; the window implements it with its
// controls (labels must show plain text: a reply's words are never markup).
class UpdateReplyTarget {
public:
    virtual ~UpdateReplyTarget() = default;
    virtual bool panelInfoVisible() const = 0;
    // Label3: caption and hint (the address a click opens; empty opens nothing).
    virtual void setLink(const QString& caption, const QString& address) = 0;
    // PanelInfoType := 1, the two buttons' texts and widths, PanelInfoTitle caption and hint,
    // then show PanelInfo.
    virtual void showUpdateOffer(const QString& text, const QString& address) = 0;
    // A modal message box; returns when the user has closed it.
    virtual void showRequiredUpdate(const QString& message) = 0;
    virtual void CheckForUpdate(bool automatic) = 0;
    virtual void closeWindow() = 0;
    virtual void logProblem(const QString& line) = 0;
};

// Handles one reply in order: link label, offer, then for a required update the message, the
// manual check and closing. Problems are logged first; any error on the way is swallowed.
void HandleUpdateReply(const QString& text, UpdateReplyTarget& target);

}  // namespace lumidrop
