#include "gui/dialogs/frmHelp.h"

#include "gui/widgets/ClassicFonts.h"
#include "gui/widgets/Twips.h"

#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

constexpr int StripWidth = Twips::toPixels(1215);
// The box ends a little short of the strip, as the buttons sit at its left edge.
constexpr int TextRightGap = Twips::toPixels(105);

} // namespace

frmHelp::frmHelp(const QString& appFolder, QWidget& parent)
    : QDialog(&parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint)
{
    setWindowTitle(QStringLiteral("Help"));
    setFont(ClassicFonts::msSansSerif(8.25));
    // A picture that cannot be loaded leaves the window icon as it was and the label in the strip
    // empty.
    const QPixmap helpIcon(appFolder + QStringLiteral("/Help24.png"));
    if (!helpIcon.isNull())
        setWindowIcon(helpIcon);

    m_text = new QPlainTextEdit(this);
    m_text->setReadOnly(true);
    // Comes after setReadOnly, which sets these flags itself. The keyboard flag lets the reader
    // move through the text and select it without a mouse.
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_text->setFont(ClassicFonts::fixedsys(9));
    // Background and text colour are set together: with the background alone, a dark theme could
    // put light text on this light yellow.
    QPalette colours = m_text->palette();
    colours.setColor(QPalette::Base, QColor(255, 255, 192));
    colours.setColor(QPalette::Text, Qt::black);
    m_text->setPalette(colours);
    m_text->setPlainText(initialText());

    m_strip = new QWidget(this);
    m_ok = new QPushButton(QStringLiteral("OK"), m_strip);
    m_ok->setGeometry(0, Twips::toPixels(120), Twips::toPixels(1095), Twips::toPixels(375));
    m_cancel = new QPushButton(QStringLiteral("Cancel"), m_strip);
    m_cancel->setGeometry(0, Twips::toPixels(600), Twips::toPixels(1095), Twips::toPixels(375));
    // Both buttons accept, so exec() returns the same result for Cancel as for OK. Auto-default is
    // off so that Enter elsewhere in the window does not press one of them.
    for (QPushButton* button : {m_ok, m_cancel}) {
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, &QDialog::accept);
    }
    m_image = new QLabel(m_strip);
    m_image->setGeometry(Twips::toPixels(360), Twips::toPixels(1200), Twips::toPixels(360), Twips::toPixels(360));
    m_image->setPixmap(helpIcon);
    m_image->setScaledContents(true);

    const QSize minimum(Twips::toPixels(MinWidthTwips), Twips::toPixels(MinHeightTwips));
    // By now m_text and m_strip exist, which resizeEvent uses without a null check.
    m_outerSize.setMinimum(minimum);
    m_outerSize.resize(minimum);
    loadHelpFile(appFolder + QStringLiteral("/Tavlo.txt"));
}

// The descriptions line up by counted spaces, each starting after 16 characters, and /EXCLUDE:File
// just fits. This relies on a fixed-width font.
QString frmHelp::initialText()
{
    return QStringLiteral("Tavlo copies the files of a source folder into a target folder.\n"
                          "\n"
                          "  /S            Copies subfolders\n"
                          "  /E            Includes subfolders even if they are empty\n"
                          "  /A            Only files with the archive bit set; the bit is kept\n"
                          "  /M            Only files with the archive bit set; the bit is cleared\n"
                          "  /D:m-d-y      Only files changed on or after the date\n"
                          "  /H            Copies hidden and system files too\n"
                          "  /R            Overwrites read-only files\n"
                          "  /U            Copies only files that already exist in the target\n"
                          "  /EXCLUDE:File Leaves out files whose path holds the text\n"
                          "  /Y            Overwrites without asking\n"
                          "  /K            Keeps the read-only attribute on the copies\n");
}

QString frmHelp::withProgram(QString text, const QString& program)
{
    static const QString Packaged = QStringLiteral("ExecStart=/usr/bin/tavlo ");
    // A word of a unit's command line: its specifiers and variables escaped,
    // quoted when it holds a space or a quote.
    QString word = program;
    word.replace(u'%', QStringLiteral("%%")).replace(u'$', QStringLiteral("$$"));
    if (word.contains(u' ') || word.contains(u'\t') || word.contains(u'"') || word.contains(u'\'') ||
        word.contains(u'\\')) {
        word.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
        word = u'"' + word + u'"';
    }
    // The package's own line stays as it is in the file the package installs.
    if (program.isEmpty() || program == QLatin1String("/usr/bin/tavlo"))
        return text;
    return text.replace(Packaged, QStringLiteral("ExecStart=") + word + u' ');
}

void frmHelp::loadHelpFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return;
    // Lines end in CR LF on disk; the box breaks lines at LF alone.
    QString text = QString::fromUtf8(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_text->setPlainText(withProgram(text, QCoreApplication::applicationFilePath()));
}

void frmHelp::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_outerSize.frameMayHaveChanged();
}

void frmHelp::moveEvent(QMoveEvent* event)
{
    QDialog::moveEvent(event);
    // The window manager's frame arrives after the window is shown, and moves it.
    m_outerSize.frameMayHaveChanged();
}

void frmHelp::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    m_outerSize.frameMayHaveChanged();
    // A minimised window may report a size of no use for layout, so the children keep their
    // places.
    if (isMinimized())
        return;
    // The box gives up the strip and the gap: in a window 600 wide, with a strip of 80 and a gap
    // of 7, it is 513 wide and the strip starts at 520.
    m_text->setGeometry(0, 0, width() - StripWidth - TextRightGap, height());
    m_strip->setGeometry(width() - StripWidth, 0, StripWidth, height());
}

void frmHelp::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Neither button is a default button, so a focused one hands Enter on to here.
        if (auto* button = qobject_cast<QPushButton*>(focusWidget()))
            button->click();
        // Enter ends here even when no button has the focus, so it then does nothing.
        event->accept();
        return;
    }
    // Escape closes the window, as it closes other help windows.
    QDialog::keyPressEvent(event);
}
