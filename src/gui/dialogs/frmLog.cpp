#include "gui/dialogs/frmLog.h"

#include "gui/dialogs/LogItemDelegate.h"
#include "gui/widgets/ClassicFonts.h"
#include "gui/widgets/FitListWidth.h"
#include "gui/widgets/Twips.h"
#include "log/LogStore.h"
#include "settings/Registry.h"
#include "settings/SettingsKeys.h"

#include <QLabel>
#include <QListView>
#include <QPushButton>

namespace {

constexpr int ButtonStripWidth = Twips::toPixels(1335);
constexpr int BottomStripHeight = Twips::toPixels(375);

int storedPixels(Registry& registry, const QString& name, int defaultTwips)
{
    const auto twips = registry.GetValue(MainKey, name, defaultTwips).toNumber();
    return Twips::toPixels(twips.value_or(defaultTwips));
}

} // namespace

frmLog::frmLog(LogStore& store, Registry& registry, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_store(store)
    , m_registry(registry)
{
    setWindowTitle(QStringLiteral("Log Window"));
    setFont(ClassicFonts::msSansSerif(8.25));

    m_list = new QListView(this);
    m_list->setModel(&m_store.log());
    // One height for every line: the list lays out a large log without measuring each line.
    m_list->setUniformItemSizes(true);
    m_list->setTextElideMode(Qt::ElideNone);
    m_list->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setItemDelegate(new LogItemDelegate(m_list));

    m_buttonStrip = new QWidget(this);
    m_ok = new QPushButton(QStringLiteral("OK"), m_buttonStrip);
    m_ok->setGeometry(Twips::toPixels(120), Twips::toPixels(120), Twips::toPixels(1095), Twips::toPixels(375));
    m_clear = new QPushButton(QStringLiteral("Clear List"), m_buttonStrip);
    m_clear->setGeometry(Twips::toPixels(120), Twips::toPixels(600), Twips::toPixels(1095), Twips::toPixels(375));
    m_clear->setEnabled(false);
    m_clear->setAutoDefault(false);

    m_bottomStrip = new QWidget(this);
    m_listInfo = new QLabel(QStringLiteral("Total in list: None"), m_bottomStrip);
    m_listInfo->move(Twips::toPixels(120), Twips::toPixels(60));
    m_listInfo->adjustSize();

    connect(m_ok, &QPushButton::clicked, this, &frmLog::accept);
    connect(m_clear, &QPushButton::clicked, this, &frmLog::clearList);

    m_outerSize.setMinimum(QSize(Twips::toPixels(MinWidthTwips), Twips::toPixels(MinHeightTwips)));
    restoreSize();
}

QString frmLog::itemTipAt(int y) const
{
    return LogItemDelegate::tipText(m_list->indexAt(QPoint(0, y)));
}

void frmLog::showLine(int line)
{
    m_lineToShow = line;
    // A hidden list has not been sized yet: it scrolls when shown.
    if (isVisible())
        scrollToLine();
}

void frmLog::scrollToLine()
{
    const QModelIndex index = m_list->model()->index(m_lineToShow, 0);
    m_lineToShow = -1;
    if (!index.isValid())
        return;
    m_list->setCurrentIndex(index);
    m_list->scrollTo(index, QAbstractItemView::PositionAtTop);
}

void frmLog::accept()
{
    emit logButtonEnabled(m_store.log().count() > 0);
    storeSize();
    QDialog::accept();
}

void frmLog::reject()
{
    accept();
}

void frmLog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_outerSize.frameMayHaveChanged();
    m_listInfo->setText(QStringLiteral("Total in list: %1").arg(m_store.log().count()));
    m_listInfo->adjustSize();
    FitListWidth(m_list);
    scrollToLine();
}

void frmLog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    m_outerSize.frameMayHaveChanged();
    // The minimum size itself is kept by setMinimumSize: a drag cannot go below it.
    const int listWidth = width() - ButtonStripWidth;
    const int listHeight = height() - BottomStripHeight;
    m_list->setGeometry(0, 0, listWidth, listHeight);
    m_buttonStrip->setGeometry(listWidth, 0, ButtonStripWidth, listHeight);
    m_bottomStrip->setGeometry(0, listHeight, width(), BottomStripHeight);
}

void frmLog::moveEvent(QMoveEvent* event)
{
    QDialog::moveEvent(event);
    // The window manager's frame arrives after the window is shown, and moves it.
    m_outerSize.frameMayHaveChanged();
}

void frmLog::restoreSize()
{
    // A stored size below the minimum is raised to the minimum.
    m_outerSize.resize(QSize(storedPixels(m_registry, QStringLiteral("LogWidth"), MinWidthTwips),
                             storedPixels(m_registry, QStringLiteral("LogHeight"), MinHeightTwips)));
}

void frmLog::storeSize()
{
    // A size that cannot be stored leaves the one stored before.
    const QSize outer = m_outerSize.size();
    (void)m_registry.SetDwordValue(MainKey, QStringLiteral("LogWidth"), outer.width() * Twips::PerPixel);
    (void)m_registry.SetDwordValue(MainKey, QStringLiteral("LogHeight"), outer.height() * Twips::PerPixel);
}

void frmLog::clearList()
{
    // The count stays as it was until the window is shown again.
    m_store.clearList();
    m_clear->setEnabled(false);
}
