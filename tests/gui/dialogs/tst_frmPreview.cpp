// The preview window shows what it is given: the files, the totals, and a
// warning and the links the run would skip only when there are any.
#include "gui/dialogs/frmPreview.h"

#include <QLabel>
#include <QTableView>
#include <QTest>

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

    frmPreview dialog([](qint64 bytes) { return QStringLiteral("%1 b").arg(bytes); }, nullptr);
    const QList<frmPreview::Row> rows{{QStringLiteral("new"), 900, QStringLiteral("/t/b")},
                                      {QStringLiteral("replaces"), 10000, QStringLiteral("/t/a")},
                                      {QStringLiteral("would ask"), 80, QStringLiteral("/t/c")}};
    dialog.showFiles(rows, QStringLiteral("3 files, 10980 bytes"), warning, notes);
    dialog.show();
    auto* list = dialog.findChild<QTableView*>(QStringLiteral("lstFiles"));
    QVERIFY(list);
    const QAbstractItemModel* files = list->model();
    const auto text = [files](int row, int column) { return files->index(row, column).data().toString(); };

    QCOMPARE(files->rowCount(), 3);
    // In the run's order, until sorted: sizes by their numbers, and back.
    QCOMPARE(text(0, 2), QStringLiteral("/t/b"));
    list->setCurrentIndex(files->index(1, 0));
    list->sortByColumn(1, Qt::AscendingOrder);
    QCOMPARE(text(0, 1), QStringLiteral("80 b"));
    QCOMPARE(text(2, 1), QStringLiteral("10000 b"));
    QCOMPARE(files->index(2, 1).data(Qt::ToolTipRole).toString(), QLocale().toString(10000) + " bytes");
    // The current row follows its file.
    QCOMPARE(text(list->currentIndex().row(), 2), QStringLiteral("/t/a"));
    list->sortByColumn(2, Qt::DescendingOrder);
    QCOMPARE(text(0, 2), QStringLiteral("/t/c"));
    list->sortByColumn(-1, Qt::AscendingOrder);
    QCOMPARE(text(0, 2), QStringLiteral("/t/b"));

    const auto label = [&dialog](const char* name) { return dialog.findChild<QLabel*>(QLatin1String(name)); };
    QCOMPARE(label("lblTotals")->text(), QStringLiteral("3 files, 10980 bytes"));
    QCOMPARE(label("lblWarning")->isVisible(), !warning.isEmpty());
    QCOMPARE(label("lblWarning")->text(), warning);
    // Not a warning: no failure of the run.
    QCOMPARE(label("lblNotes")->isVisible(), !notes.isEmpty());
    QCOMPARE(label("lblNotes")->text(), notes);
}

QTEST_MAIN(frmPreviewTest)
#include "tst_frmPreview.moc"
