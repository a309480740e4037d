#include "gui/mainwindow/MainControls.h"

#include "gui/widgets/ClassicFonts.h"
#include "gui/widgets/Twips.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QToolButton>

namespace {

// The status strip at the foot of the window.
constexpr int StripHeight = 375;

// Left and top count from the parent's corner, so a control in a frame is placed relative to that
// frame. T needs a constructor that takes just the parent, which then owns the widget.
template <typename T> T* place(QWidget* parent, const char* objectName, int left, int top, int width, int height)
{
    auto* widget = new T(parent);
    widget->setObjectName(QLatin1String(objectName));
    widget->setGeometry(Twips::toPixels(left, top, width, height));
    return widget;
}

// A caption that the font makes wider than its place widens the control
// instead of being clipped.
void fitCaption(QWidget* widget)
{
    // The size hint depends on the caption and font, so both must be set before this is called.
    // Only the width can change, and it never shrinks.
    const int wanted = widget->sizeHint().width();
    if (widget->width() < wanted)
        widget->resize(wanted, widget->height());
}

QPushButton* button(QWidget* parent, const char* objectName, int left, int top, int width, int height,
                    const QString& caption, const QString& toolTip)
{
    auto* pushButton = place<QPushButton>(parent, objectName, left, top, width, height);
    pushButton->setText(caption);
    pushButton->setToolTip(toolTip);
    return pushButton;
}

QToolButton* pictureButton(QWidget* parent, const char* objectName, int left, int top, int width, int height,
                           const QIcon& picture, const QString& toolTip)
{
    auto* toolButton = place<QToolButton>(parent, objectName, left, top, width, height);
    toolButton->setIcon(picture);
    // size() is already in pixels, so the 8 is too: the picture gets 4 pixels of room on each
    // side.
    toolButton->setIconSize(toolButton->size() - QSize(8, 8));
    toolButton->setToolTip(toolTip);
    // A click takes the focus, as with every button, so the date box's lost-focus check runs first.
    toolButton->setFocusPolicy(Qt::StrongFocus);
    return toolButton;
}

// Sized by its text, so only its corner is given. With a buddy, the letter after & in the caption
// becomes a shortcut that moves the focus to the buddy; the status label has none and passes
// nullptr.
QLabel* label(QWidget* parent, const char* objectName, int left, int top, const QString& caption, QWidget* buddy)
{
    auto* text = new QLabel(caption, parent);
    text->setObjectName(QLatin1String(objectName));
    text->move(Twips::toPixels(left), Twips::toPixels(top));
    text->adjustSize();
    text->setBuddy(buddy);
    return text;
}

// A picture file in the program's folder wins over the style's own icon, which stands in when
// there is no such file.
QIcon picture(const QString& appFolder, const QString& name, QStyle::StandardPixmap fallback, const QWidget* widget)
{
    const QString path = appFolder + u'/' + name;
    return QFile::exists(path) ? QIcon(path) : widget->style()->standardIcon(fallback);
}

} // namespace

MainControls::MainControls(QWidget& window, const QString& appFolder)
{
    // The status strip is the window's own, under the surface: where the
    // screen is too small for the window, the surface scrolls and the strip stays.
    surface = new QWidget(&window);
    surface->setGeometry(0, 0, window.width(), window.height() - Twips::toPixels(StripHeight));
    QWidget* s = surface;

    btnCopy = button(
        s, "btnCopy", 240, 240, 975, 375, QStringLiteral("Copy"),
        QStringLiteral(" Start copying; right-click to preview the copy or to check the target's verified copies "));
    btnHelp = pictureButton(s, "btnHelp", 1320, 240, 495, 375,
                            picture(appFolder, QStringLiteral("Help24.png"), QStyle::SP_DialogHelpButton, &window),
                            QStringLiteral(" Show Help "));
    btnSwap = button(s, "btnSwap", 1920, 240, 975, 375, QStringLiteral("Swap"),
                     QStringLiteral(" Swap copy folder from and to "));
    btnLog = button(s, "btnLog", 3000, 240, 975, 375, QStringLiteral("Log"), QStringLiteral(" Show Log Window "));
    btnLog->setEnabled(false);
    addTickBox("ExitProg", "chkAvslutt", s, 4200, 300, 1575, 255);
    QLineEdit* txtPattern = addTextBox("FilePattern", "txtPattern", s, 7320, 240, 615, 300);
    txtPattern->setText(QStringLiteral("*.*"));
    label(s, "Label3", 6900, 300, QStringLiteral("&Ext:"), txtPattern);

    const QFont folderFont = ClassicFonts::msSansSerif(9.75);
    QLineEdit* txtFrom = addTextBox("FromPath", "txtFrom", s, 240, 960, 7095, 375);
    txtFrom->setFont(folderFont);
    txtFrom->setText(QStringLiteral("txtFrom"));
    label(s, "Label1", 240, 720, QStringLiteral("&From:"), txtFrom);
    const QIcon folder = picture(appFolder, QStringLiteral("Folder16.png"), QStyle::SP_DirOpenIcon, &window);
    btnOpen[0] = pictureButton(s, "btnOpen0", 7440, 960, 495, 400, folder, QStringLiteral(" Browse Folder... "));
    QLineEdit* txtTo = addTextBox("ToPath", "txtTo", s, 240, 1680, 7095, 375);
    txtTo->setFont(folderFont);
    txtTo->setText(QStringLiteral("txtTo"));
    label(s, "Label2", 240, 1440, QStringLiteral("&To:"), txtTo);
    btnOpen[1] = pictureButton(s, "btnOpen1", 7440, 1680, 495, 400, folder, QStringLiteral(" Browse Folder... "));

    Frame1 = place<QGroupBox>(s, "Frame1", 240, 2160, 4935, 4425);
    Frame1->setTitle(QStringLiteral("Options"));
    QWidget* f = Frame1;
    addTickBox("Recourse", "chkRecourse", f, 120, 360, 4335, 240);
    addTickBox("AttributeDont", "chkAttributeDont", f, 120, 615, 4335, 240);
    addTickBox("AttributeTurnOff", "chkAttributeTurnOff", f, 120, 870, 4335, 240);
    QCheckBox* chkDate = addTickBox("Date", "chkDate", f, 120, 1110, 3615, 240);
    addTextBox("FileDate", "Text1", f, 3720, 1110, 975, 285);
    addTickBox("Hidden", "chkHidden", f, 120, 1380, 4335, 240);
    addTickBox("ReadOnly", "chkReadOnly", f, 120, 1620, 4335, 240);
    addTickBox("CopyifExisting", "chkCopyifExisting", f, 120, 1875, 4335, 240);
    QCheckBox* chkExclude = addTickBox("Exclude", "chkExclude", f, 120, 2130, 3135, 240);
    addTextBox("FileExclude", "Text2", f, 3240, 2115, 1455, 300);
    addTickBox("OverCopy", "chkOverCopy", f, 120, 2370, 4335, 240);
    addTickBox("SlashK", "chkSlashK", f, 120, 2625, 4335, 240);
    addTickBox("SubDir", "chkSubDir", f, 120, 2880, 4335, 240);
    addTickBox("Verify", "chkVerify", f, 120, 3120, 4335, 240);
    addTickBox("CopyLinks", "chkCopyLinks", f, 120, 3360, 4335, 240);
    addTickBox("OnlyChanged", "chkOnlyChanged", f, 120, 3600, 4335, 240);
    QCheckBox* chkKeepHistory = addTickBox("KeepHistory", "chkKeepHistory", f, 120, 3840, 3615, 240);
    btnHistory = button(f, "btnHistory", 3720, 3810, 975, 300, QStringLiteral("History..."),
                        QStringLiteral(" Days to keep history, most files to remove "));
    addTickBox("RemoveGone", "chkRemoveGone", f, 120, 4080, 4335, 240);
    // Boxes that share a row with a text box keep their width, so the text box stays visible.
    chkDate->resize(Twips::toPixels(3615), chkDate->height());
    chkExclude->resize(Twips::toPixels(3135), chkExclude->height());
    chkKeepHistory->resize(Twips::toPixels(3615), chkKeepHistory->height());

    Frame3 = place<QGroupBox>(s, "Frame3", 5280, 2160, 2655, 4425);
    Frame3->setTitle(QStringLiteral("Save Layout"));
    lstLayout = place<QListWidget>(Frame3, "lstLayout", 120, 300, 2415, 3180);
    lstLayout->addItem(QStringLiteral("Task 1 (Copy)"));
    txtNewTask = place<QLineEdit>(Frame3, "txtNewTask", 120, 3570, 2415, 285);
    txtNewTask->setText(QStringLiteral("New Task 1"));
    btnAddLayout = button(Frame3, "btnAddLayout", 120, 3930, 855, 375, QStringLiteral("Add"),
                          QStringLiteral(" Add New Layout to list "));
    btnUpdateLayout = button(Frame3, "btnUpdateLayout", 960, 3930, 735, 375, QStringLiteral("Update"),
                             QStringLiteral(" Update last changes "));
    btnUpdateLayout->setEnabled(false);
    btnDelLayout = button(Frame3, "btnDelLayout", 1680, 3930, 855, 375, QStringLiteral("Del"),
                          QStringLiteral(" Delete Current Layout from list "));

    // The selected layout's last run, in a line of its own under the frames.
    lblLastRun = place<QLabel>(s, "lblLastRun", 240, 6630, 7695, 255);

    PicBakgrunn = new QWidget(&window);
    PicBakgrunn->setObjectName(QStringLiteral("PicBakgrunn"));
    PicBakgrunn->setGeometry(0, window.height() - Twips::toPixels(StripHeight), window.width(),
                             Twips::toPixels(StripHeight));
    PicBakgrunn->setAutoFillBackground(true);
    Lbl_CopyInfo = label(PicBakgrunn, "Lbl_CopyInfo", 180, 60, QStringLiteral("Status: READY"), nullptr);
    dlgHistory = historyDialog(window);
}

QDialog* MainControls::historyDialog(QWidget& window)
{
    auto* dialog = new QDialog(&window);
    dialog->setObjectName(QStringLiteral("dlgHistory"));
    dialog->setWindowTitle(QStringLiteral("History"));
    auto* form = new QFormLayout(dialog);
    QSpinBox* days = addNumberBox("HistoryDays", "spnHistoryDays", dialog);
    // A spin box shows this text in place of its minimum, which addNumberBox sets to 0. So 0 reads
    // "keep all" and 30 reads "30 days"; the file limit below works the same way.
    days->setSpecialValueText(QStringLiteral("keep all"));
    days->setSuffix(QStringLiteral(" days"));
    form->addRow(QStringLiteral("Keep history /J for:"), days);
    QSpinBox* most = addNumberBox("RemoveAtMost", "spnRemoveAtMost", dialog);
    most->setSpecialValueText(QStringLiteral("up to half the target's files"));
    most->setSuffix(QStringLiteral(" files"));
    form->addRow(QStringLiteral("Remove /P at most:"), most);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    // The Close button has the reject role, so its click arrives as rejected. Nothing is undone on
    // closing: the numbers stay in the boxes, where layoutValues reads them.
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::accept);
    form->addRow(buttons);
    // Laid out now, so that its controls have their places before it is first shown.
    dialog->adjustSize();
    return dialog;
}

QSpinBox* MainControls::addNumberBox(NumberRow row, const char* objectName, QWidget* parent)
{
    auto* box = new QSpinBox(parent);
    box->setObjectName(QLatin1String(objectName));
    // The range must come before the value: a new spin box ends at 99, and setValue would cut a
    // larger default down to that.
    box->setRange(0, 1000000);
    box->setValue(LayoutOptions[row.index].defaultState);
    optionBoxes[row.index] = box;
    return box;
}

QCheckBox* MainControls::addTickBox(TickRow row, const char* objectName, QWidget* parent, int left, int top, int width,
                                    int height)
{
    auto* box = place<QCheckBox>(parent, objectName, left, top, width, height);
    box->setText(QLatin1String(LayoutOptions[row.index].caption));
    box->setChecked(true);
    // Comes after setText, as the width wanted is that of the caption.
    fitCaption(box);
    optionBoxes[row.index] = box;
    return box;
}

// The box starts empty; the constructor gives a text to those that need one.
QLineEdit* MainControls::addTextBox(TextRow row, const char* objectName, QWidget* parent, int left, int top, int width,
                                    int height)
{
    auto* box = place<QLineEdit>(parent, objectName, left, top, width, height);
    optionBoxes[row.index] = box;
    return box;
}

// Compares member pointers row by row; the row that matches is also the index of the box. value
// must be the tick member of some row and not null: a null pointer would match a row of another
// kind and make the cast wrong.
QCheckBox* MainControls::tickBox(bool LayoutValues::*value) const
{
    for (std::size_t row = 0; row < optionBoxes.size(); ++row) {
        if (LayoutOptions[row].check == value)
            return static_cast<QCheckBox*>(optionBoxes[row]);
    }
    // Reached only if no row has the member, which is undefined behaviour, so callers cannot use
    // this to test whether a box exists.
    Q_UNREACHABLE();
}

// Works as tickBox does, by the text member, and asks the same of value: it must be the text
// member of a row in the table.
QLineEdit* MainControls::textBox(QString LayoutValues::*value) const
{
    for (std::size_t row = 0; row < optionBoxes.size(); ++row) {
        if (LayoutOptions[row].text == value)
            return static_cast<QLineEdit*>(optionBoxes[row]);
    }
    Q_UNREACHABLE();
}
