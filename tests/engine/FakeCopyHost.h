#pragma once

#include "CopyHost.h"

#include <QStringList>

#include <functional>

// Records what the engine shows and answers the overwrite question from a queue.
class FakeCopyHost final : public CopyHost {
public:
    void setStatusText(const QString& text) override
    {
        status = text;
        statusHistory.append(text);
    }
    void appendLogLine(const QString& line) override
    {
        log.append(line);
        if (onLogLine)
            onLogLine(line);
    }
    qsizetype logLineCount() const override { return log.size(); }
    void setLogButtonEnabled(bool enabled) override { buttonCalls.append(enabled ? "log on" : "log off"); }
    void setClearButtonEnabled(bool enabled) override { buttonCalls.append(enabled ? "clear on" : "clear off"); }
    bool confirmOverwrite(const QString& question) override
    {
        questions.append(question);
        return answers.isEmpty() ? false : answers.takeFirst();
    }
    void yield() override
    {
        ++yields;
        if (onYield)
            onYield(yields);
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
    QString status;
    QStringList statusHistory;
    QStringList buttonCalls;
    QStringList questions;
    QList<bool> answers;
    int yields = 0;
    std::function<void(int)> onYield;
    std::function<void(const QString&)> onLogLine;
};
