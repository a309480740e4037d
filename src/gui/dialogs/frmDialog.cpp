#include "gui/dialogs/frmDialog.h"

#include "gui/widgets/ClassicFonts.h"
#include "gui/widgets/Twips.h"

#include <QCloseEvent>
#include <QFile>
#include <QLabel>
#include <QMovie>
#include <QProgressBar>
#include <QPushButton>

namespace {

constexpr int Margin = 8;
// Between the animation and the first line of text.
constexpr int TextGap = 4;

// Takes its width from the parent at the time of the call, so the dialog must have its final size
// first.
QLabel* textLine(QWidget* parent, int top, int height)
{
    auto* line = new QLabel(parent);
    line->setGeometry(Margin, top, parent->width() - 2 * Margin, height);
    line->setTextFormat(Qt::PlainText);
    line->setAlignment(Qt::AlignCenter);
    return line;
}

// The full text goes into the tooltip only when it was cut; otherwise an old tooltip is cleared.
void showElided(QLabel* line, const QString& text, Qt::TextElideMode mode)
{
    const QString shown = line->fontMetrics().elidedText(text, mode, line->width());
    line->setText(shown);
    line->setToolTip(shown == text ? QString() : text);
}

} // namespace

frmDialog::frmDialog(const QString& appFolder, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setWindowTitle(QStringLiteral("Copying..."));
    setFont(ClassicFonts::msSansSerif(8));
    setFocusPolicy(Qt::NoFocus);

    // The lines of text and the bar sit between the animation and Cancel;
    // the dialog grows by their height and no more.
    const int lineHeight = fontMetrics().height();
    const int barHeight = lineHeight + TextGap;
    const int textTop = Twips::toPixels(120 + 855) + TextGap;
    const int grown = 3 * TextGap + 4 * lineHeight + barHeight;
    setFixedSize(Twips::toPixels(4365), Twips::toPixels(1575) + grown);

    m_animation = new QLabel(this);
    m_animation->setGeometry(Twips::toPixels(0, 120, 4335, 855));
    m_animation->setAlignment(Qt::AlignCenter);
    m_counts = textLine(this, textTop, lineHeight);
    m_bar = new QProgressBar(this);
    m_bar->setGeometry(Margin, textTop + lineHeight + TextGap, width() - 2 * Margin, barHeight);
    m_bar->setRange(0, 0);
    m_bar->setTextVisible(false);
    m_whole = textLine(this, m_bar->geometry().bottom() + 1 + TextGap, lineHeight);
    m_time = textLine(this, m_whole->geometry().bottom() + 1, lineHeight);
    m_folder = textLine(this, m_time->geometry().bottom() + 1, lineHeight);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setGeometry(Twips::toPixels(1560, 1080, 1215, 375).translated(0, grown));
    m_cancel->setAutoDefault(false);

    // A missing or unreadable clip leaves a dialog without animation.
    const QString clip = appFolder + QStringLiteral("/Progress.mpn");
    if (QFile::exists(clip)) {
        auto* movie = new QMovie(clip, QByteArray(), this);
        if (movie->isValid()) {
            m_movie = movie;
            m_animation->setMovie(m_movie);
            m_movie->start();
        } else {
            delete movie;
        }
    }
    // Centred on the main window.
    if (owner)
        move(owner->geometry().center() - rect().center());
}

void frmDialog::stopAtFirstFrame()
{
    if (!m_movie)
        return;
    m_movie->stop();
    m_movie->jumpToFrame(0);
}

void frmDialog::showProgress(const Progress& progress)
{
    showElided(m_counts, progress.counts, Qt::ElideRight);
    showElided(m_whole, progress.whole, Qt::ElideRight);
    showElided(m_time, progress.time, Qt::ElideRight);
    showElided(m_folder, progress.folder, Qt::ElideMiddle);
    if (progress.percent) {
        m_bar->setRange(0, 100);
        m_bar->setValue(*progress.percent);
    } else {
        m_bar->setRange(0, 0);
    }
}

void frmDialog::closeEvent(QCloseEvent* event)
{
    // Refuses close() from code as well; the dialog has to be ended another way, such as hide() or
    // deletion.
    event->ignore();
}
