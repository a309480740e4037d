/*
 * Lays out a fixed-size box by hand, at positions converted from twips, and wires its few
 * reactions. The constructor makes every widget as a child of the box, so Qt deletes them with it.
 * The invitation is one label padded with spaces, and the two link labels lie over its gaps. Mouse
 * presses on the logo pass through eventFilter to swap two pictures, while link clicks go out
 * through m_desktop, which is held by reference and must outlive the box.
 */
#include "gui/dialogs/frmAbout.h"

#include "gui/dialogs/AboutTexts.h"
#include "gui/dialogs/LinkLabel.h"
#include "gui/widgets/ClassicFonts.h"
#include "gui/widgets/Twips.h"
#include "platform/Desktop.h"

#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

namespace {

// Plain text format shows characters such as < and & as they stand instead of reading them as
// markup.
QLabel* plainLabel(QWidget* parent, const QFont& font, const QRect& place)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setGeometry(place);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// The label takes its size from the picture. A file that cannot be read gives a null pixmap and an
// empty label, with no error.
QLabel* picture(QWidget* parent, const QString& file, const QPoint& place)
{
    auto* label = new QLabel(parent);
    label->setPixmap(QPixmap(file));
    label->move(place);
    label->adjustSize();
    label->setToolTip(QStringLiteral(" Tavlo copies your folders "));
    return label;
}

// Spaces up to a given width, so the link labels can sit in the sentence's gaps.
QString padTo(const QString& text, const QFontMetrics& metrics, int width)
{
    // Stops at the first width that is not below the target, so it can overshoot by less than one
    // space: 50 pixels of text, spaces of 3 and a target of 58 end at 59. Text that is already
    // wide enough comes back unchanged.
    QString padded = text;
    while (metrics.horizontalAdvance(padded) < width)
        padded += QLatin1Char(' ');
    return padded;
}

} // namespace

frmAbout::frmAbout(const VersionInfo& version, const QString& appFolder, Desktop& desktop, QWidget& parent)
    : QDialog(&parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
    , m_desktop(desktop)
    , m_mailAddress(version.mailAddress)
{
    setWindowTitle(QStringLiteral("About "));
    setFont(ClassicFonts::msSansSerif(8.25, true));
    setFixedSize(Twips::toPixels(7455), Twips::toPixels(3225));

    m_logo = picture(this, appFolder + QStringLiteral("/Logo.png"), Twips::toPixels(240, 240, 0, 0).topLeft());
    // Lies exactly over the first picture and stays hidden until a press, so the swap seems to
    // happen in place.
    m_logoPressed =
        picture(this, appFolder + QStringLiteral("/LogoPressed.png"), Twips::toPixels(240, 240, 0, 0).topLeft());
    m_logoPressed->hide();
    m_logo->installEventFilter(this);
    m_logoPressed->installEventFilter(this);

    m_title = plainLabel(this, ClassicFonts::arial(13.5, true), Twips::toPixels(2400, 240, 3735, 495));
    m_title->setText(AboutTexts::title(version));
    m_copyright = plainLabel(this, ClassicFonts::msSansSerif(8.25), Twips::toPixels(2400, 600, 3735, 735));
    m_copyright->setText(AboutTexts::copyright(version.copyright));
    m_comments = plainLabel(this, ClassicFonts::msSansSerif(9.75), Twips::toPixels(2400, 1440, 4815, 975));
    m_comments->setWordWrap(true);
    m_comments->setText(version.comments);

    m_icon = new QLabel(this);
    m_icon->setGeometry(Twips::toPixels(6240, 120, 960, 960));
    m_icon->setScaledContents(true);
    m_icon->setPixmap(QPixmap(appFolder + QStringLiteral("/Tavlo.png")));

    m_rule = new QFrame(this);
    m_rule->setFrameShape(QFrame::HLine);
    m_rule->setFrameShadow(QFrame::Sunken);
    m_rule->setGeometry(Twips::toPixels(240, 2520, 6975, 40));

    const QFont sentenceFont = ClassicFonts::msSansSerif(8.25);
    const QRect sentencePlace = Twips::toPixels(240, 2760, 5775, 255);
    // Made before the links because later siblings are stacked on top. Its rectangle spans both
    // links and would otherwise cover them and take their clicks.
    m_invitation = plainLabel(this, sentenceFont, sentencePlace);
    m_homePage = new LinkLabel(QStringLiteral("WebSite"), this);
    m_homePage->move(Twips::toPixels(2040, 2760, 0, 0).topLeft());
    m_homePage->adjustSize();
    m_homePage->setToolTip(version.homePage);
    m_mail = new LinkLabel(QStringLiteral("Email me"), this);
    m_mail->move(Twips::toPixels(3120, 2760, 0, 0).topLeft());
    m_mail->adjustSize();
    m_mail->setToolTip(version.mailAddress);
    const QFontMetrics sentence(sentenceFont);
    // The links must have their place and size by now, as the padding is measured from them.
    // Subtracting the sentence's x turns box positions into widths within the label.
    // QRect::right() is the last pixel inside, hence the + 1: a link at 100 that is 50 wide has
    // right() 149, and the text goes on at 150.
    QString invitation = padTo(QStringLiteral("News and help on my"), sentence, m_homePage->x() - sentencePlace.x());
    invitation =
        padTo(invitation, sentence, m_homePage->geometry().right() + 1 - sentencePlace.x()) + QStringLiteral(" or");
    invitation = padTo(invitation, sentence, m_mail->geometry().right() + 1 - sentencePlace.x()) +
                 QStringLiteral(" with ideas.");
    m_invitation->setText(invitation);

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setFont(ClassicFonts::msSansSerif(8.25));
    m_ok->setGeometry(Twips::toPixels(6240, 2640, 975, 375));
    m_ok->setDefault(true);

    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_homePage, &LinkLabel::clicked, this, &frmAbout::openHomePage);
    connect(m_mail, &LinkLabel::clicked, this, &frmAbout::openMail);
}

bool frmAbout::eventFilter(QObject* watched, QEvent* event)
{
    // Only the event type is checked, so any mouse button works the logo. Events are watched and
    // not swallowed: the base class's answer is returned in each case.
    if (watched == m_logo && event->type() == QEvent::MouseButtonPress)
        showPressedLogo(true);
    else if (watched == m_logoPressed && event->type() == QEvent::MouseButtonRelease)
        showPressedLogo(false);
    return QDialog::eventFilter(watched, event);
}

void frmAbout::showPressedLogo(bool pressed)
{
    // Must come before the grab below, as only a visible widget can grab the mouse.
    m_logoPressed->setVisible(pressed);
    m_logo->setVisible(!pressed);
    // The press hides the picture under the pointer, which would lose the
    // release; the pressed picture takes it, wherever the button goes up.
    if (pressed)
        m_logoPressed->grabMouse();
    else
        m_logoPressed->releaseMouse();
}

void frmAbout::openMail()
{
    // A link that cannot be opened leaves the box as it is: there is nothing to tell.
    m_desktop.openUrl(AboutTexts::mailLink(m_mailAddress, m_title->text()));
}

void frmAbout::openHomePage()
{
    // The tooltip is the only place where the box keeps this address, so changing the tooltip
    // changes where the link leads.
    m_desktop.openUrl(AboutTexts::homePageLink(m_homePage->toolTip()));
}
