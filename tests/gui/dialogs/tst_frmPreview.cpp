// The preview window shows what it is given: the files, the totals, and a
// warning and the links the run would skip only when there are any.
#include "gui/dialogs/frmPreview.h"

#include <QLabel>
#include <QTest>
#include <QTreeWidget>

class frmPreviewTest : public QObject {
    Q_OBJECT

private slots:
    void showsFilesTotalsAndWarning_data();
    void showsFilesTotalsAndWarning();
};

void frmPreviewTest::showsFilesTotalsAndWarning_data()
{
    QTest::addColumn<QString>("warning");
    QTest::addColumn<QString>("notes");
    QTest::newRow("fits") << QString() << QString();
    QTest::newRow("does not fit") << QStringLiteral("The files to copy do not fit.") << QString();
    QTest::newRow("links skipped") << QString() << QStringLiteral("Link skipped: /s/Music (a link to a folder)");
}

void frmPreviewTest::showsFilesTotalsAndWarning()
{
    QFETCH(QString, warning);
    QFETCH(QString, notes);

    frmPreview dialog(nullptr);
    const QList<frmPreview::Row> rows{
        {QStringLiteral("new"), 900, QStringLiteral("900 B"), QStringLiteral("/t/b")},
        {QStringLiteral("replaces"), 10000, QStringLiteral("9.8 KiB"), QStringLiteral("/t/a")},
        {QStringLiteral("would ask"), 80, QStringLiteral("80 B"), QStringLiteral("/t/c")}};
    dialog.showFiles(rows, QStringLiteral("3 files, 10980 bytes"), warning, notes);
    dialog.show();

    QCOMPARE(dialog.lstFiles->topLevelItemCount(), 3);
    // In the run's order, until sorted: sizes by their numbers.
    QCOMPARE(dialog.lstFiles->topLevelItem(0)->text(2), QStringLiteral("/t/b"));
    dialog.lstFiles->sortByColumn(1, Qt::AscendingOrder);
    QCOMPARE(dialog.lstFiles->topLevelItem(0)->text(1), QStringLiteral("80 B"));
    QCOMPARE(dialog.lstFiles->topLevelItem(2)->text(1), QStringLiteral("9.8 KiB"));
    QCOMPARE(dialog.lblTotals->text(), QStringLiteral("3 files, 10980 bytes"));
    QCOMPARE(dialog.lblWarning->isVisible(), !warning.isEmpty());
    QCOMPARE(dialog.lblWarning->text(), warning);
    // Not a warning: no failure of the run.
    QCOMPARE(dialog.lblNotes->isVisible(), !notes.isEmpty());
    QCOMPARE(dialog.lblNotes->text(), notes);
}

QTEST_MAIN(frmPreviewTest)
#include "tst_frmPreview.moc"
