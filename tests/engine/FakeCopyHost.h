#pragma once

#include "engine/CopyFile.h"
#include "engine/CopyHost.h"

#include <QStringList>

#include <functional>

// Records what the engine shows and answers the overwrite question from a queue.
class FakeCopyHost final : public CopyHost {
public:
    void setStage(Stage stage) override
    {
        stageHistory.append(stage);
        // The walk says it checks again after each entry it has handled.
        if (stage == Stage::Checking) {
            ++yields;
            if (onYield)
                onYield(yields);
        }
    }
    void appendLogLine(const QString& line) override
    {
        log.append(line);
        if (onLogLine)
            onLogLine(line);
    }
    OverwriteAnswer confirmOverwrite(const QString& question, const OverwriteFiles& files) override
    {
        questions.append(question);
        questionFiles.append(files);
        return answers.isEmpty() ? OverwriteAnswer::No : answers.takeFirst();
    }

    bool keepOnRecord() override
    {
        ++records;
        recordedLines = log.size();
        return onRecord ? onRecord() : true;
    }

    // File lines only, without headers, separators and failure lines.
    QStringList fileLines() const
    {
        QStringList lines;
        for (const QString& line : log) {
            if (line.contains(QStringLiteral("  -->  ")) && !line.startsWith(QStringLiteral("Copy failed: ")))
                lines.append(line);
        }
        return lines;
    }

    QStringList log;
    QList<Stage> stageHistory;
    QStringList questions;
    QList<OverwriteFiles> questionFiles;
    QList<OverwriteAnswer> answers;
    // Entries handled, and what to do after each.
    int yields = 0;
    std::function<void(int)> onYield;
    std::function<void(const QString&)> onLogLine;
    // keepOnRecord's calls, the log's size at the last, and its answer (none: true).
    int records = 0;
    qsizetype recordedLines = 0;
    std::function<bool()> onRecord;
};
