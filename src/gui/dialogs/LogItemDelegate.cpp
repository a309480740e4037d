#include "gui/dialogs/LogItemDelegate.h"

#include "log/LogLine.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPalette>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace {

// A tooltip takes text that looks like markup as rich text, and rich text
// drops tags and runs of spaces. A line of the log is data: escaped and with
// its spaces kept, it shows exactly as it stands, on one line.
QString plainTip(const QString& text)
{
    return QStringLiteral("<p style=\"white-space:pre\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

} // namespace

QString LogItemDelegate::tipText(const QModelIndex& index)
{
    if (!index.isValid())
        return {};
    return QLatin1Char(' ') + index.data(Qt::DisplayRole).toString() + QLatin1Char(' ');
}

namespace {

// Relative luminance as the web's accessibility guidelines define it.
double luminance(const QColor& colour)
{
    const auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

} // namespace

double LogItemDelegate::contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor LogItemDelegate::errorColour(const QPalette& palette)
{
    constexpr double Readable = 4.5;
    const QColor background = palette.color(QPalette::Base);
    // From a middle red towards the side away from the background, until it reads.
    const bool darkBackground = contrast(background, Qt::white) > contrast(background, Qt::black);
    const int step = darkBackground ? 8 : -8;
    for (int lightness = 128; lightness >= 0 && lightness <= 255; lightness += step) {
        const QColor red = QColor::fromHsl(0, 220, lightness);
        if (contrast(red, background) >= Readable)
            return red;
    }
    return palette.color(QPalette::Text);
}

QColor LogItemDelegate::quietColour(const QPalette& palette)
{
    constexpr double Readable = 4.5;
    const QColor text = palette.color(QPalette::Text);
    const QColor background = palette.color(QPalette::Base);
    const auto mixed = [&](double share) {
        return QColor::fromRgbF(float(text.redF() * (1 - share) + background.redF() * share),
                                float(text.greenF() * (1 - share) + background.greenF() * share),
                                float(text.blueF() * (1 - share) + background.blueF() * share));
    };
    // From far towards the background back to the text, until it reads.
    for (int percent = 60; percent > 0; percent -= 5) {
        const QColor quiet = mixed(percent / 100.0);
        if (contrast(quiet, background) >= Readable)
            return quiet;
    }
    return text;
}

void LogItemDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    HorizontalExtentDelegate::initStyleOption(option, index);
    // A selected line keeps the selection's own text colour, which reads on the highlight.
    if (option->state & QStyle::State_Selected)
        return;
    if (LogLine::isFailure(option->text))
        option->palette.setColor(QPalette::Text, errorColour(option->palette));
    else if (LogLine::isLinkSkipped(option->text))
        option->palette.setColor(QPalette::Text, quietColour(option->palette));
}

bool LogItemDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                const QModelIndex& index)
{
    if (event->type() != QEvent::ToolTip)
        return HorizontalExtentDelegate::helpEvent(event, view, option, index);
    const QString tip = tipText(index);
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(event->globalPos(), plainTip(tip), view->viewport());
    return true;
}
